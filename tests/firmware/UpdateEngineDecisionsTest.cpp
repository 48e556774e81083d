/*
 * Checks the rules that steer a firmware update as plain functions of versions, check boxes and
 * revision numbers, with no tester or session involved. They answer whether a slot's image may be
 * sent, whether a phase or flash module is due, how far a transfer has come and what follows the
 * bootloader. Most tests run a table of inputs on both sides of a limit, and none depends on
 * another having run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "firmware/UpdateDecisions.h"

namespace tolvane {
namespace {

// The division truncates the part still to go, so the percentage rounds up: 1 of 61 bytes left
// gives 100 - floor(100 / 61) = 99, while 60 of 6001 left gives 100 - 0.
TEST(TransferProgress, FollowsTheTruncatingFormula)
{
    struct Case {
        std::uint32_t remaining;
        std::uint32_t total;
        unsigned expected;
    };
    const std::vector<Case> cases = {
        {0, 60, 100},            // a payload of one chunk jumps straight to 100
        {1, 61, 99},             // 61 bytes: after the first 60, one byte left
        {0, 61, 100},
        {5941, 6001, 1},         // 100 - floor(594100 / 6001) = 100 - 99
        {60, 6001, 100},         // less than a hundredth left: already 100 before the last chunk
        {61, 6001, 99},
        {9999940, 10000000, 1},  // the largest payload: the product still fits 32 bits
        {10000000, 10000000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TransferProgress(c.remaining, c.total), c.expected) << c.remaining << " of " << c.total;
    }
}

TEST(TransferProgress, NeverDividesByZero)
{
    EXPECT_EQ(TransferProgress(0, 0), 100);
}

// The version decides first: in the rows up to 205, ns and hw make no difference. From 206 on, hw
// 6 gives Wait with or without ns, and below 6 ns chooses between RestartThenWait and Continue.
TEST(StepAfterBootloader, FourRestartCases)
{
    struct Case {
        std::uint32_t bootloader;
        bool ns;
        std::uint8_t hw;
        AfterBootloader expected;
    };
    const std::vector<Case> cases = {
        {205, true, 4, AfterBootloader::ConfirmUnplug},
        {205, false, 6, AfterBootloader::ConfirmUnplug},
        {0, true, 6, AfterBootloader::ConfirmUnplug},  // version not read counts as old
        {206, true, 4, AfterBootloader::RestartThenWait},
        {206, true, 5, AfterBootloader::RestartThenWait},
        {206, true, 6, AfterBootloader::Wait},
        {206, false, 6, AfterBootloader::Wait},
        {206, false, 4, AfterBootloader::Continue},
        {0xFFFFFFFF, false, 4, AfterBootloader::Continue},  // unsigned comparison
    };
    for (const Case& c : cases) {
        // The revision is widened to int because a std::uint8_t would print as a character.
        EXPECT_EQ(StepAfterBootloader(c.bootloader, c.ns, c.hw), c.expected)
            << c.bootloader << " ns " << c.ns << " hw " << int{c.hw};
    }
}

// The five flags are matched to the fields of UpdateChoices by position alone, so two swapped
// arguments would still compile and test another rule.
UpdateChoices Choices(bool autoMode, bool manual, bool bootloader, bool programs, bool flash)
{
    return {autoMode, manual, bootloader, programs, flash};
}

// The device's version comes first, then the file's. Auto mode compares them, so 101 against 101
// is not due; a press with the bootloader box ticked skips the comparison and sends 101 over 101.
TEST(BootloaderPhaseDue, AutoNeedsAnOlderTesterAManualRequestNeedsTheRowBox)
{
    EXPECT_TRUE(BootloaderPhaseDue(100, 101, Choices(true, false, false, false, false)));
    EXPECT_FALSE(BootloaderPhaseDue(101, 101, Choices(true, false, false, false, false)));
    EXPECT_FALSE(BootloaderPhaseDue(100, 0, Choices(true, false, false, false, false)));  // no valid file
    EXPECT_FALSE(BootloaderPhaseDue(100, 101, Choices(false, false, true, true, true)));  // box without a press
    EXPECT_FALSE(BootloaderPhaseDue(100, 101, Choices(false, true, false, true, true)));  // press without the box
    EXPECT_TRUE(BootloaderPhaseDue(101, 101, Choices(false, true, true, false, false)));
    // Unsigned: a device word with the top bit set is not older.
    EXPECT_FALSE(BootloaderPhaseDue(0x80000000u, 101, Choices(true, false, false, false, false)));
}

TEST(ProgramPhaseDue, AnyOutOfDateModuleSendsTheWholeImage)
{
    VersionSet device;
    VersionSet file;
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        device.Module(i) = 100;
        file.Module(i) = 100;
    }
    const UpdateChoices autoOnly = Choices(true, false, false, false, false);
    EXPECT_FALSE(ProgramPhaseDue(device, file, autoOnly));
    // Only index 15 differs, so a comparison that stopped at an earlier module would miss it.
    file.Module(15) = 101;
    EXPECT_TRUE(ProgramPhaseDue(device, file, autoOnly));
    EXPECT_FALSE(ProgramPhaseDue(device, file, Choices(false, true, true, false, true)));
    // With all versions equal again, the next result can come only from the press and the programs
    // box.
    file.Module(15) = 100;
    EXPECT_TRUE(ProgramPhaseDue(device, file, Choices(false, true, false, true, false)));
}

// A press narrows auto mode to the selected module: with only module 2 out of date, selection 2
// sends it and selection 5 sends nothing. Adding the flash box drops the version test for the
// selected module, so 5 goes and 2 still waits. At hw 0 auto mode sends nothing, because module 2
// is shut out and module 0 is up to date.
TEST(FlashModuleDue, SelectionRules)
{
    VersionSet device;
    VersionSet file;
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        device.Flash(j) = 100;
        file.Flash(j) = 100;
    }
    file.Flash(2) = 101;  // only module 2 is out of date
    struct Case {
        const char* name;
        UpdateChoices choices;
        std::uint8_t selection;
        std::uint8_t hw;
        std::vector<unsigned> expected;
    };
    const std::vector<Case> cases = {
        {"auto sends what is out of date", Choices(true, false, false, false, false), 5, 4, {2}},
        {"request with auto: only the selected, when out of date", Choices(true, true, false, false, false), 2, 4, {2}},
        {"request with auto: others wait", Choices(true, true, false, false, false), 5, 4, {}},
        {"request with box and auto: the selected even up to date", Choices(true, true, false, false, true), 5, 4, {5}},
        {"request with box, no auto: the selected even up to date", Choices(false, true, false, false, true), 7, 4, {7}},
        {"box without a press", Choices(false, false, false, false, true), 2, 4, {}},
        {"no selection (-1 as a byte) matches no module", Choices(false, true, false, false, true), 0xFF, 4, {}},
        {"below revision 2 only module 0", Choices(true, false, false, false, false), 5, 0, {}},
        {"below revision 2 module 0 still goes", Choices(false, true, false, false, true), 0, 0, {0}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned> due;
        // Asking about every module also catches one that is due but should not be.
        for (unsigned j = 0; j < kFlashModuleCount; ++j) {
            if (FlashModuleDue(j, device, file, c.choices, c.selection, c.hw)) {
                due.push_back(j);
            }
        }
        EXPECT_EQ(due, c.expected) << c.name;
    }
}

TEST(SlotIsSendable, OnlyAValidImageInsideItsBuffer)
{
    std::uint8_t bytes[16] = {};
    ImageSlot valid;
    valid.buffer = bytes;
    valid.capacity = sizeof bytes;
    valid.payloadLength = 8;
    valid.holdsValidImage = true;
    EXPECT_TRUE(SlotIsSendable(valid));

    // Each copy breaks one condition of the valid slot and keeps the others, so a rejection points
    // to that condition; tooLong claims 17 bytes in a buffer of 16.
    ImageSlot neverLoaded = valid;
    neverLoaded.payloadLength = 0;
    ImageSlot damaged = valid;  // a damaged file keeps the old length but fails its checksum
    damaged.holdsValidImage = false;
    ImageSlot tooLong = valid;
    tooLong.payloadLength = sizeof bytes + 1;
    ImageSlot noBuffer = valid;
    noBuffer.buffer = nullptr;
    for (const ImageSlot& slot : {neverLoaded, damaged, tooLong, noBuffer}) {
        EXPECT_FALSE(SlotIsSendable(slot));
    }
}

} // namespace
} // namespace tolvane
