// The demo folder writer: the technician's own report template is kept
// unless the caller asks for it to be replaced; a link or FIFO planted at an
// image's name in a shared folder is neither written through nor waited on.

#include "tester/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace tolvane::demo {
namespace {

namespace fs = std::filesystem;

TEST(DemoFolder, KeepsATemplateThatIsThereUnlessToldToReplaceIt)
{
    const testing::TempFolder root;
    // Neither folder exists yet, so the writer has to make what it needs.
    const fs::path firmware = root.Path() / "fw";
    const fs::path config = root.Path() / "config";
    std::string error;
    // Starts as the opposite of what the first call must report, so a call that never sets it
    // fails the test.
    bool kept = true;
    ASSERT_TRUE(WriteDemoFolder(firmware, config, error, TemplateWrite::KeepExisting, kept)) << error;
    EXPECT_FALSE(kept) << "none was there";
    EXPECT_EQ(testing::TempFolder::ReadFile((config / kTemplateFileName).string()), DemoTemplate());

    testing::TempFolder::WriteFile((config / kTemplateFileName).string(), "my own template");
    ASSERT_TRUE(WriteDemoFolder(firmware, config, error, TemplateWrite::KeepExisting, kept)) << error;
    EXPECT_TRUE(kept);
    EXPECT_EQ(testing::TempFolder::ReadFile((config / kTemplateFileName).string()), "my own template");

    // The technician's text from above is still there, so only Replace can bring the demo template
    // back, and kept must fall to false again.
    ASSERT_TRUE(WriteDemoFolder(firmware, config, error, TemplateWrite::Replace, kept)) << error;
    EXPECT_FALSE(kept);
    EXPECT_EQ(testing::TempFolder::ReadFile((config / kTemplateFileName).string()), DemoTemplate());
}

TEST(DemoFolder, WritesNoImageThroughALinkOrIntoAFifo)
{
    const std::vector<std::string> names = DemoImageNames();
    ASSERT_GE(names.size(), 2u);
    for (const bool fifo : {false, true}) {
        const testing::TempFolder root;
        const fs::path firmware = root.Path() / "fw";
        fs::create_directories(firmware);
        const fs::path elsewhere = root.Path() / "someone-elses";
        testing::TempFolder::WriteFile(elsewhere.string(), "kept");
        if (fifo) {
            ASSERT_EQ(mkfifo((firmware / names[1]).c_str(), 0600), 0);
        } else {
            fs::create_symlink(elsewhere, firmware / names[1]);
        }
        std::string error;
        bool kept = false;
        EXPECT_FALSE(WriteDemoFolder(firmware, root.Path() / "config", error, TemplateWrite::KeepExisting, kept));
        EXPECT_NE(error.find(names[1]), std::string::npos) << error;
        EXPECT_EQ(testing::TempFolder::ReadFile(elsewhere.string()), "kept") << "written through a link";
        EXPECT_EQ(fs::is_fifo(firmware / names[1]), fifo);
    }
}

} // namespace
} // namespace tolvane::demo
