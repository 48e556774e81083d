// The XDG folder rules: which values of the variables count, and the default
// when none does.

#include "common/XdgFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(XdgFoldersTest, DataFoldersKeepTheAbsoluteEntriesInOrderElseTheDefault)
{
    using Folders = std::vector<std::filesystem::path>;
    const Folders defaults{"/usr/local/share/tolvane", "/usr/share/tolvane"};
    const struct {
        std::string variable;
        Folders expected;
    } cases[] = {
        {"", defaults},
        {"/opt/share:/usr/share", {"/opt/share/tolvane", "/usr/share/tolvane"}},
        {"relative:/x/", {"/x/tolvane"}},  // a relative entry is skipped, as XDG says
        {"::/y::", {"/y/tolvane"}},
        {"relative:also-relative", defaults},  // nothing usable: as if unset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(DataFoldersFrom(c.variable), c.expected);
    }
}

TEST(XdgFoldersTest, HomeFoldersNeedAnAbsolutePath)
{
    EXPECT_EQ(ConfigFolderFrom("/c", "/home/me"), std::filesystem::path("/c/tolvane"));
    EXPECT_EQ(ConfigFolderFrom("c", "/home/me"), std::filesystem::path("/home/me/.config/tolvane"));
    EXPECT_EQ(StateFolderFrom("", "/home/me"), std::filesystem::path("/home/me/.local/state/tolvane"));
    EXPECT_TRUE(StateFolderFrom("", "home").empty());
}

} // namespace
} // namespace tolvane
