#include "service/Settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

TEST(SettingsPath, FollowsXdgRules)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/cfg", "/home/t", "/cfg/tolvane/tolvane.INI"},
        {"", "/home/t", "/home/t/.config/tolvane/tolvane.INI"},
        {"relative/cfg", "/home/t", "/home/t/.config/tolvane/tolvane.INI"},  // XDG: relative is invalid
        {"", "", ""},
        {"", "home", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsPathFrom(c.xdg, c.home), fs::path(c.expected)) << c.xdg << " | " << c.home;
    }
}

TEST(IniText, FindsValuesLikeTheProfileCalls)
{
    const std::string text =
        "; comment\r\n"
        "[other]\r\n"
        "FirmFileFolder=/wrong\r\n"
        "[ PATHS ]\r\n"
        "  firmfilefolder =  /srv/firm  \r\n"
        "LOG_BMW_FILE=\"  /tmp/a b.log \"\r\n"
        "Empty=\r\n";
    EXPECT_EQ(FindIniValue(text, "paths", "FirmFileFolder"), "/srv/firm");
    EXPECT_EQ(FindIniValue(text, "paths", "LOG_BMW_FILE"), "  /tmp/a b.log ");
    EXPECT_EQ(FindIniValue(text, "paths", "Empty"), "");
    EXPECT_EQ(FindIniValue(text, "paths", "Missing"), std::nullopt);
    EXPECT_EQ(FindIniValue(text, "absent", "FirmFileFolder"), std::nullopt);
    EXPECT_EQ(FindIniValue("", "paths", "FirmFileFolder"), std::nullopt);
}

TEST(IniText, CutsLongValues)
{
    const std::string longValue(kSettingValueMaxLength + 10, 'x');
    const auto found = FindIniValue("[paths]\nFirmFileFolder=" + longValue + "\n", "paths", "FirmFileFolder");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), kSettingValueMaxLength);
}

TEST(IniText, SetKeepsEverythingElse)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"empty file", "", "[paths]\nFirmFileFolder=/f\n"},
        {"replace in place", "[paths]\r\nFirmFileFolder=/old\r\nLOG_BMW_FILE=/l\r\n",
         "[paths]\r\nFirmFileFolder=/f\nLOG_BMW_FILE=/l\r\n"},
        {"add to section before the next one", "[paths]\nLOG_BMW_FILE=/l\n\n[x]\nk=v\n",
         "[paths]\nLOG_BMW_FILE=/l\nFirmFileFolder=/f\n\n[x]\nk=v\n"},
        {"add section after text without final newline", "[x]\nk=v", "[x]\nk=v\n[paths]\nFirmFileFolder=/f\n"},
        {"header without final newline", "[paths]", "[paths]\nFirmFileFolder=/f\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetIniValue(c.before, "paths", "FirmFileFolder", "/f"), c.after) << c.name;
    }
}

TEST(IniText, SetThenFindGivesTheValueBack)
{
    for (const std::string value : {"", "/plain", " leading and trailing ", "\"quoted\"", "'single'", "a=b;c"}) {
        const std::string text = SetIniValue("[paths]\nLOG_BMW_FILE=/l\n", "paths", "FirmFileFolder", value);
        EXPECT_EQ(FindIniValue(text, "paths", "FirmFileFolder"), value) << text;
        EXPECT_EQ(FindIniValue(text, "paths", "LOG_BMW_FILE"), "/l");
    }
}

class SettingsFile : public ::testing::Test {
protected:
    std::string Contents() const
    {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    testing::TempFolder scratch_;
    // A configuration folder that is not there yet.
    fs::path folder_ = scratch_.Path() / "config";
    fs::path file_ = folder_ / "tolvane" / kSettingsFileName;
};

TEST_F(SettingsFile, MissingFileReadsEmptyAndIsNotCreatedByReading)
{
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kFirmwareFolderKey), "");
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(SettingsFile, WritesCreateFolderAndKeepTheOtherKey)
{
    ASSERT_TRUE(WriteSetting(file_, kPathsSection, kLogFileKey, "/tmp/x.log"));
    ASSERT_TRUE(WriteSetting(file_, kPathsSection, kFirmwareFolderKey, "/srv/a"));
    ASSERT_TRUE(WriteSetting(file_, kPathsSection, kFirmwareFolderKey, "/srv/ab"));
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kFirmwareFolderKey), "/srv/ab");
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kLogFileKey), "/tmp/x.log");
    EXPECT_EQ(Contents(), "[paths]\nLOG_BMW_FILE=/tmp/x.log\nFirmFileFolder=/srv/ab\n");
    EXPECT_FALSE(fs::exists(fs::path(file_) += ".new"));
}

TEST_F(SettingsFile, ValueWithLineBreakIsRefusedAndCannotInjectKeys)
{
    ASSERT_TRUE(WriteSetting(file_, kPathsSection, kFirmwareFolderKey, "/srv/a"));
    EXPECT_FALSE(WriteSetting(file_, kPathsSection, kFirmwareFolderKey, "/x\nLOG_BMW_FILE=/etc/passwd"));
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kFirmwareFolderKey), "/srv/a");
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kLogFileKey), "");
}

TEST_F(SettingsFile, UnreadableFileCountsAsEmpty)
{
    fs::create_directories(file_);  // a folder where the file should be
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kFirmwareFolderKey), "");
    EXPECT_FALSE(WriteSetting(file_, kPathsSection, kFirmwareFolderKey, "/srv/a"));
}

// A FIFO in the file's place does not hold a read up; a link planted where
// the new file was once written is not written through; no new file stays.
TEST_F(SettingsFile, NeitherAFifoNorAPlantedLinkLeadsAstray)
{
    fs::create_directories(file_.parent_path());
    ASSERT_EQ(::mkfifo(file_.c_str(), 0644), 0);
    ::alarm(60);  // a read that blocks ends the test as failed, not hung
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kFirmwareFolderKey), "");
    ::alarm(0);
    fs::remove(file_);

    const fs::path foreign = scratch_.Write("foreign.txt", "someone else's\n");
    fs::create_symlink(foreign, fs::path(file_) += ".new");
    ASSERT_TRUE(WriteSetting(file_, kPathsSection, kFirmwareFolderKey, "/srv/a"));
    EXPECT_EQ(scratch_.Read("foreign.txt"), "someone else's\n");
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kFirmwareFolderKey), "/srv/a");
    std::size_t entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(file_.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "the settings and the planted link only";
}

TEST_F(SettingsFile, OversizedFileCountsAsEmpty)
{
    fs::create_directories(file_.parent_path());
    {
        std::ofstream out(file_, std::ios::binary);
        out << "[paths]\nFirmFileFolder=/srv/a\n" << std::string(kSettingsFileMaxBytes, ';');
    }
    EXPECT_EQ(ReadSetting(file_, kPathsSection, kFirmwareFolderKey), "");
}

} // namespace
} // namespace tolvane

namespace tolvane {

TEST(SignaturePolicy, TheSystemsRequirementCannotBeTurnedOffByTheUser)
{
    const testing::TempFolder folder;
    const std::filesystem::path user = folder.Write("tolvane.INI", "[firmware]\nRequireSignedFirmware=0\n");
    const std::filesystem::path system = folder.Write("tolvane.conf", "[firmware]\nRequireSignedFirmware=1\n");
    const std::filesystem::path userOn = folder.Write("on.INI", "[Firmware]\nRequireSignedFirmware = 1\n");
    const std::filesystem::path none = folder.Path() / "absent";
    struct Case {
        bool option;
        const std::filesystem::path& user;
        const std::filesystem::path& system;
        bool required;
    };
    const Case cases[] = {
        {false, none, none, false}, {true, none, none, true},     {false, user, none, false},
        {false, userOn, none, true}, {false, user, system, true}, {false, none, system, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignaturePolicyFrom(c.option, c.user, c.system, "").required, c.required)
            << c.option << " " << c.user << " " << c.system;
    }
    EXPECT_EQ(SignaturePolicyFrom(false, none, none, "").trustFolder, kSystemTrustFolder);
    EXPECT_EQ(SignaturePolicyFrom(false, none, none, "/tmp/pki").trustFolder, "/tmp/pki");
}

} // namespace tolvane
