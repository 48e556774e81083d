// The folder check: per slot and pattern the file the scan takes, the files
// that lose to it and whether a damaged one hides a valid one; and that the
// scan, run on the same folder, takes exactly the versions the check reports.

#include "firmware/FolderCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "firmware/FolderScan.h"
#include "firmware/ImageSlotTable.h"
#include "tests/support/FakePanel.h"
#include "tests/support/ImageFiles.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::FlashImage;
using testing::PatternPayload;

constexpr std::size_t kFls = kFirstFlashSlot;
constexpr std::size_t kBmw = kFirstFlashSlot + 1;
constexpr std::size_t kBds = kFirstFlashSlot + 2;
constexpr std::size_t kBlr = kFirstFlashSlot + 4;

// One folder with each kind of trouble beside good files.
void WriteMixedFolder(const testing::ImageFolder& folder)
{
    folder.Write("A.BOO", testing::BootloaderImage(PatternPayload(40, 1), 260));  // letter case does not count
    folder.Write("z.bos", testing::WithBadChecksum(testing::BootloaderImage(PatternPayload(40, 2), 270)));
    folder.Write("p.fir", testing::ProgramImageWithCount(Bytes(8, 0), {}, 90));  // count larger than the file
    folder.Write("t.nos", testing::ProgramImage(PatternPayload(60, 3), {131, 0, 105}));
    folder.Write("a.fls", testing::WithBadChecksum(FlashImage(PatternPayload(50, 4), 121)));
    folder.Write("b.fls", FlashImage(PatternPayload(50, 5), 120));
    folder.Write("x.bmw", Bytes(5, 0xAA));
    folder.Write("B.bds", FlashImage(PatternPayload(50, 6), 110));  // 'B' sorts before 'a'
    folder.Write("a.bds", testing::WithBadChecksum(FlashImage(PatternPayload(50, 7), 111)));
    folder.Write("big.blr", FlashImage(PatternPayload(kSmallFlashCapacity - 7, 8), 1));  // one byte too many
    folder.Write("notes.txt", Bytes(10, 'x'));
    folder.Write("x.fls.bak", FlashImage(PatternPayload(50, 9), 1));
    std::filesystem::create_directory(folder.Path() / "sub.fia");  // no file: neither a slot's nor unmatched
}

const SlotCheck* Row(const FolderCheck& check, std::size_t slot, std::uint8_t revision)
{
    for (const SlotCheck& row : check.slots) {
        if (row.slot == slot && row.firstRevision <= revision && revision <= row.lastRevision) {
            return &row;
        }
    }
    return nullptr;
}

TEST(FolderCheck, JudgesChosenAndLosingFilesUnderBothPatterns)
{
    testing::ImageFolder folder;
    WriteMixedFolder(folder);
    const FolderCheck check = CheckFirmwareFolder(folder.Path().string());
    ASSERT_FALSE(check.error);
    EXPECT_EQ(check.slots.size(), kImageSlotCount + 2);  // bootloader and program under both patterns

    struct Case {
        std::size_t slot;
        std::uint8_t revision;
        const char* chosen;  // "" when no file matches
        ImageVerdict verdict;
        std::vector<std::string> losers;
        bool shadowsValid;
        std::vector<std::uint32_t> versions;  // of a valid chosen file
    };
    const Case cases[] = {
        {kBootloaderSlot, 0, "A.BOO", ImageVerdict::Valid, {}, false, {260}},
        {kBootloaderSlot, 6, "z.bos", ImageVerdict::ChecksumFails, {}, false, {}},
        {kProgramSlot, 5, "p.fir", ImageVerdict::ShorterThanTrailer, {}, false, {}},
        {kProgramSlot, 255, "t.nos", ImageVerdict::Valid, {}, false, {131, 0, 105}},
        {kFls, 0, "a.fls", ImageVerdict::ChecksumFails, {"b.fls"}, true, {}},
        {kBmw, 0, "x.bmw", ImageVerdict::ShorterThanTrailer, {}, false, {}},
        {kBds, 6, "B.bds", ImageVerdict::Valid, {"a.bds"}, false, {110}},
        {kBlr, 0, "big.blr", ImageVerdict::LargerThanSlot, {}, false, {}},
        {kFirstFlashSlot + 12, 0, "", ImageVerdict::Unreadable, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " in slot " + std::to_string(c.slot));
        const SlotCheck* row = Row(check, c.slot, c.revision);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->chosen.has_value(), *c.chosen != '\0');
        std::vector<std::string> losers;
        for (const CheckedFile& loser : row->losers) {
            losers.push_back(loser.name);
        }
        EXPECT_EQ(losers, c.losers);
        EXPECT_EQ(row->ShadowsValid(), c.shadowsValid);
        if (!row->chosen) {
            continue;
        }
        EXPECT_EQ(row->chosen->name, c.chosen);
        EXPECT_EQ(row->chosen->size, std::filesystem::file_size(folder.Path() / c.chosen));
        EXPECT_EQ(row->chosen->judged.verdict, c.verdict);
        EXPECT_EQ(row->chosen->judged.trailer ? row->chosen->judged.trailer->versions : std::vector<std::uint32_t>{},
                  c.versions);
    }
    EXPECT_EQ(check.unmatched, (std::vector<std::string>{"notes.txt", "x.fls.bak"}));
    EXPECT_FALSE(check.Passes());
}

TEST(FolderCheck, PassesOnlyWhenEveryChosenFileIsValid)
{
    testing::ImageFolder folder;
    EXPECT_TRUE(CheckFirmwareFolder(folder.Path().string()).Passes()) << "an empty folder has nothing wrong";
    folder.Write("a.fls", FlashImage(PatternPayload(50), 120));
    folder.Write("b.fls", testing::WithBadChecksum(FlashImage(PatternPayload(50), 120)));  // loses: harmless
    EXPECT_TRUE(CheckFirmwareFolder(folder.Path().string()).Passes());
    folder.Write("x.boo", Bytes(11, 0));  // a bootloader one byte shorter than its trailer
    EXPECT_FALSE(CheckFirmwareFolder(folder.Path().string()).Passes());

    const FolderCheck missing = CheckFirmwareFolder((folder.Path() / "absent").string());
    EXPECT_TRUE(missing.error);
    EXPECT_FALSE(missing.Passes());
}

// The scan and the check share their rules: on the same folder the scan takes
// the versions of exactly the files the check calls valid.
TEST(FolderCheck, AgreesWithTheScan)
{
    testing::ImageFolder folder;
    WriteMixedFolder(folder);
    testing::FakePanel panel;
    panel.SetText(&PanelValues::m_FirmwareFolder, folder.Path().string());
    FirmwareImages images;
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
    for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
        buffers.emplace_back(new std::uint8_t[kImageSlotTable[slot].capacity]);  // left untouched beyond the files
        images.Slots[slot].buffer = buffers.back().get();
        images.Slots[slot].capacity = kImageSlotTable[slot].capacity;
    }
    const FolderCheck check = CheckFirmwareFolder(folder.Path().string());

    for (const std::uint8_t revision : {0, 6}) {
        SCOPED_TRACE(static_cast<int>(revision));
        ScanFirmwareFolder(images, revision, panel.FirmwareFolder(), panel);
        VersionSet expected;
        for (const SlotCheck& row : check.slots) {
            if (revision < row.firstRevision || revision > row.lastRevision || !row.ChosenValid()) {
                continue;
            }
            const std::vector<std::uint32_t>& versions = row.chosen->judged.trailer->versions;
            for (std::size_t i = 0; i < versions.size(); ++i) {
                (row.slot == kBootloaderSlot ? expected.Bootloader()
                 : row.slot == kProgramSlot  ? expected.Module(i)
                                             : expected.Flash(row.slot - kFirstFlashSlot)) = versions[i];
            }
        }
        EXPECT_EQ(images.FileVersions.words, expected.words);
    }
    for (ImageSlot& slot : images.Slots) {
        slot.buffer = nullptr;
    }
}

TEST(FolderCheck, NamesWhatTheScanPassesOverAndRefusesANulInTheFolder)
{
    testing::ImageFolder folder;
    folder.Write("b.fls", FlashImage(PatternPayload(50, 5), 120));
    ASSERT_EQ(::mkfifo((folder.Path() / "a.bmw").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", folder.Path() / "c.bds");
    std::filesystem::create_symlink(folder.Path() / "gone", folder.Path() / "d.fia");
    std::filesystem::create_directory(folder.Path() / "old");  // a folder is no surprise
    std::filesystem::create_symlink(folder.Path() / "old", folder.Path() / "older");
    const FolderCheck check = CheckFirmwareFolder(folder.Path().string());
    EXPECT_FALSE(check.error);
    EXPECT_EQ(check.skipped, (std::vector<SkippedEntry>{{"a.bmw", "a FIFO"},
                                                         {"c.bds", "a link to a device"},
                                                         {"d.fia", "a link to nothing"}}));

    // A setting may hold a NUL byte, no path can: the folder is refused, not cut short.
    const std::string withNul = folder.Path().string() + std::string(1, '\0') + "rest";
    EXPECT_EQ(CheckFirmwareFolder(withNul).error, std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(FindSlotFiles(folder.Path().string() + std::string(1, '\0'), 6)[kFls], "");
    EXPECT_EQ(FindSlotFiles(folder.Path().string(), 6)[kFls], "b.fls");
}

} // namespace
} // namespace tolvane
