// The one due set (the panel's marks and count, a bench row's count): the
// engine's comparison, module by module, as Auto mode reaches the modules;
// and what a pass in Auto mode would send of it.

#include "firmware/DueModules.h"

#include "firmware/DueImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane {
namespace {

VersionSet Versions(std::uint32_t bootloader, std::uint32_t modules, std::uint32_t flash)
{
    VersionSet set;
    set.Bootloader() = bootloader;
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        set.Module(i) = modules;
    }
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        set.Flash(j) = flash;
    }
    return set;
}

TEST(DueModules, AreTheEngineComparisonAsAutoModeReachesThem)
{
    VersionSet device;
    VersionSet files;
    device.Bootloader() = 206;
    files.Bootloader() = 205;  // older file: not due
    device.Flash(3) = 100;
    files.Flash(3) = 101;
    device.Module(15) = 0;  // not read, a file there: due
    files.Module(15) = 100;
    device.Flash(4) = 100;  // no file: never due
    device.Flash(0) = 100;
    files.Flash(0) = 101;
    const DueModules due = DueFrom(device, files, 6);
    EXPECT_FALSE(due.bootloader);
    EXPECT_TRUE(due.flash[0]);
    EXPECT_TRUE(due.flash[3]);
    EXPECT_FALSE(due.flash[4]);
    EXPECT_TRUE(due.modules[15]);
    EXPECT_EQ(due.Count(), 3u);
    // A tester of revision 1 takes flash module 0 alone: the others are never sent to it.
    const DueModules first = DueFrom(device, files, 1);
    EXPECT_TRUE(first.flash[0]);
    EXPECT_FALSE(first.flash[3]);
    EXPECT_EQ(first.Count(), 2u);
    EXPECT_EQ(DueFrom(device, files, 0).Count(), 0u) << "not identified: nothing due";
    // The panel's count and a bench row's are one, modules; an Auto pass sends one program image.
    EXPECT_EQ(DueInAutoMode(device, files, 6).Count(), 3u);
    device.Module(14) = 0;
    files.Module(14) = 100;
    EXPECT_EQ(DueFrom(device, files, 6).Count(), 4u);
    EXPECT_EQ(DueInAutoMode(device, files, 6), (DueImages{false, true, 2}));
}

TEST(DueImages, CountsWhatAutoModeWouldSend)
{
    const VersionSet folder = Versions(260, 131, 120);
    VersionSet oneModule = folder;
    oneModule.Module(5) = 130;
    VersionSet twoFlash = folder;
    twoFlash.Flash(0) = 100;
    twoFlash.Flash(12) = 100;
    VersionSet noFlashFile = folder;
    noFlashFile.Flash(3) = 0;  // no valid file for module 3
    struct Case {
        const char* name;
        VersionSet device;
        VersionSet file;
        std::uint8_t hwRevision;
        DueImages expected;
    };
    const std::vector<Case> cases = {
        {"up to date", folder, folder, 6, {}},
        {"everything older", Versions(250, 100, 100), folder, 6, {true, true, 13}},
        {"one program module: the one program image", oneModule, folder, 6, {false, true, 0}},
        {"two flash modules", twoFlash, folder, 6, {false, false, 2}},
        {"a revision-1 tester takes flash module 0 only", twoFlash, folder, 1, {false, false, 1}},
        {"no valid file is never due", Versions(260, 131, 100), noFlashFile, 6, {false, false, 12}},
        {"newer than the folder", Versions(300, 200, 200), folder, 6, {}},
        {"not identified: no pass, nothing due", Versions(0, 0, 0), folder, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DueInAutoMode(c.device, c.file, c.hwRevision), c.expected) << c.name;
    }
    EXPECT_EQ((DueImages{true, true, 13}).Count(), 15u);
}

} // namespace
} // namespace tolvane
