// The demo folder writer: the technician's own report template is kept
// unless the caller asks for it to be replaced.

#include "tester/demo/DemoFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

} // namespace
} // namespace tolvane::demo
