#include "firmware/FolderScan.h"
#include "firmware/LoadImageFile.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_ASAN 1
#endif
#ifdef TOLVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "common/LittleEndian.h"
#include "tests/support/FakePanel.h"
#include "tests/support/ImageFiles.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::FlashImage;
using testing::PatternPayload;

constexpr std::size_t kFls = kFirstFlashSlot;       // flash module 0
constexpr std::size_t kFrd = kFirstFlashSlot + 12;  // flash module 12
// Small exact-size buffers: AddressSanitizer catches any byte past a slot.
constexpr std::uint32_t kTestCapacity = 4096;

class FolderScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            buffers_[slot] = std::make_unique<std::uint8_t[]>(kTestCapacity);
            images.Slots[slot].buffer = buffers_[slot].get();
            images.Slots[slot].capacity = kTestCapacity;
        }
        panel.SetText(&PanelValues::m_FirmwareFolder, folder.Path().string());
    }
    void TearDown() override
    {
        for (ImageSlot& slot : images.Slots) {
            slot.buffer = nullptr;
            slot.capacity = 0;
        }
    }

    void Scan()
    {
        panel.TakePanelUpdateRequest();
        ScanFirmwareFolder(images, hwRevision, panel.FirmwareFolder(), panel);
    }
    const VersionSet& Files() const { return images.FileVersions; }
    const ImageSlot& Slot(std::size_t slot) const { return images.Slots[slot]; }
    std::vector<std::uint32_t> Modules() const
    {
        std::vector<std::uint32_t> modules;
        for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
            modules.push_back(Files().Module(i));
        }
        return modules;
    }

    testing::ImageFolder folder;
    testing::FakePanel panel;
    FirmwareImages images;
    std::uint8_t hwRevision = 0;  // the tester's, as the scan is told it
    std::array<std::unique_ptr<std::uint8_t[]>, kImageSlotCount> buffers_;
};

TEST_F(FolderScanTest, TakesVersionsOfAllThreeImageKinds)
{
    folder.Write("tester.boo", testing::BootloaderImage(PatternPayload(100), 131, 0xFFFFFFFF));
    folder.Write("tester.fir", testing::ProgramImage(PatternPayload(200), {101, 202, 303}));
    folder.Write("module.fls", FlashImage(PatternPayload(300), 1200));
    const Bytes frd = FlashImage(PatternPayload(10), 5);
    const std::filesystem::path frdPath = folder.Write("module.frd", frd);
    panel.moduleSelection = 1;
    panel.flashSelection = 12;

    Scan();

    EXPECT_EQ(Files().Bootloader(), 131u);
    std::vector<std::uint32_t> modules(kProgramModuleCount, 0);
    modules[0] = 101;
    modules[1] = 202;
    modules[2] = 303;  // count 3: modules 3 to 15 stay 0
    EXPECT_EQ(Modules(), modules);
    EXPECT_EQ(Files().Flash(0), 1200u);
    EXPECT_EQ(Files().Flash(12), 5u);
    for (std::size_t j = 1; j < 12; ++j) {
        EXPECT_EQ(Files().Flash(j), 0u) << j;
    }
    EXPECT_EQ(Slot(kBootloaderSlot).payloadLength, 100u);
    EXPECT_EQ(Slot(kProgramSlot).payloadLength, 200u);
    EXPECT_EQ(Slot(kFls).payloadLength, 300u);
    EXPECT_EQ(Slot(kFrd).payloadLength, 10u);
    EXPECT_TRUE(Slot(kFls).holdsValidImage);
    EXPECT_FALSE(Slot(kFls + 1).holdsValidImage);
    // The file each slot took, for the history of what an update sent.
    EXPECT_EQ(Slot(kFrd).fileName, frdPath.string());
    EXPECT_EQ(Slot(kFrd).fileSize, frd.size());
    EXPECT_EQ(Slot(kFrd).ImageTag, LittleEndianWord(frd, frd.size() - 4));
    EXPECT_EQ(Slot(kFls + 1).fileName, "");

    EXPECT_EQ(panel.Text(&PanelValues::m_BootloaderFileText), "1.31");
    EXPECT_EQ(panel.Text(&PanelValues::m_ModuleFileText), "2.02");
    EXPECT_EQ(panel.Text(&PanelValues::m_FlashFileText), "0.05");
    EXPECT_TRUE(panel.PanelUpdateRequested());

    // The texts follow the lists' selections; a module without a version, or a
    // selection outside the list, shows as unknown.
    struct Case {
        int module;
        int flash;
        const char* moduleText;
        const char* flashText;
    };
    const Case cases[] = {{2, 0, "3.03", "12.00"}, {3, 1, "Unbekannt", "Unbekannt"}, {-1, 13, "Unbekannt", "Unbekannt"}};
    for (const Case& c : cases) {
        panel.moduleSelection = c.module;
        panel.flashSelection = c.flash;
        Scan();
        EXPECT_EQ(panel.Text(&PanelValues::m_ModuleFileText), c.moduleText);
        EXPECT_EQ(panel.Text(&PanelValues::m_FlashFileText), c.flashText);
    }
}

TEST_F(FolderScanTest, ProgramCountAbove100TakesTwoVersions)
{
    const Bytes image = testing::ProgramImageWithCount(PatternPayload(64), {77, 88}, 101);
    folder.Write("p.fir", image);
    Scan();
    std::vector<std::uint32_t> modules(kProgramModuleCount, 0);
    modules[0] = 77;  // at size - 12
    modules[1] = 88;  // at size - 16
    EXPECT_EQ(Modules(), modules);
    EXPECT_EQ(Slot(kProgramSlot).payloadLength, image.size() - 16);
}

TEST_F(FolderScanTest, FirstMatchingNameWinsWithoutRegardToCase)
{
    folder.Write("b.fls", FlashImage(PatternPayload(20, 1), 2));
    folder.Write("a.FLS", FlashImage(PatternPayload(20, 2), 3));  // 'a' < 'b'; the extension's case does not count
    folder.Write("c.fls", FlashImage(PatternPayload(20, 3), 4));
    folder.Write("A.flsx", FlashImage(PatternPayload(20, 4), 5));  // another extension
    std::filesystem::create_directory(folder.Path() / "0.fls");    // a folder, not an image
    ASSERT_EQ(::mkfifo((folder.Path() / "1.fls").c_str(), 0600), 0);  // opening a pipe would wait for a writer
    Scan();
    EXPECT_EQ(Files().Flash(0), 3u);

    // Uppercase letters sort before lowercase ones.
    folder.Write("Z.fls", FlashImage(PatternPayload(20, 5), 6));
    Scan();
    EXPECT_EQ(Files().Flash(0), 6u);
}

TEST_F(FolderScanTest, ReadsAReplacedFileOnlyWhenItsTagChanged)
{
    const Bytes first = FlashImage(PatternPayload(600), 0x0101);
    const std::filesystem::path path = folder.Write("m.fls", first);
    Scan();
    ASSERT_EQ(Files().Flash(0), 0x0101u);

    // Same last four bytes, other contents (a version byte swapped with a
    // payload byte 256 places before it): not read, the old contents stay.
    const std::size_t versionByte = first.size() - 8;
    Bytes sameTag = first;
    sameTag[versionByte - 256] = 0x02;
    sameTag = testing::SealImage(Bytes(sameTag.begin(), sameTag.end() - 4));
    const Bytes swapped = testing::WithSwappedBytes(sameTag, versionByte, versionByte - 256);
    ASSERT_EQ(LittleEndianWord(swapped, versionByte), 0x0102u);
    ASSERT_EQ(LittleEndianWord(swapped, swapped.size() - 4), LittleEndianWord(sameTag, sameTag.size() - 4));
    testing::WriteFileBytes(path, sameTag);
    Scan();  // new tag: read
    ASSERT_EQ(Files().Flash(0), 0x0101u);
    testing::WriteFileBytes(path, swapped);
    Scan();  // same tag: not read
    EXPECT_EQ(Files().Flash(0), 0x0101u);

    // A new tag is read at once.
    testing::WriteFileBytes(path, FlashImage(PatternPayload(50, 9), 0x0200));
    Scan();
    EXPECT_EQ(Files().Flash(0), 0x0200u);
    EXPECT_EQ(Slot(kFls).payloadLength, 50u);
}

// A settled file that keeps its identity is not opened again; any replacement
// (a new inode, another size) is looked at again at once.
TEST_F(FolderScanTest, SettledFileIsTrustedByItsIdentityUntilReplaced)
{
    panel.Run().fileSettleTime = std::chrono::nanoseconds{0};
    const std::filesystem::path path = folder.Write("m.fls", FlashImage(PatternPayload(300), 0x0101));
    Scan();
    Scan();  // by identity
    EXPECT_EQ(Files().Flash(0), 0x0101u);
    EXPECT_EQ(Slot(kFls).payloadLength, 300u);

    // Replaced by rename, as copy tools do: a new inode.
    const std::filesystem::path fresh = folder.Write("m.tmp", FlashImage(PatternPayload(300, 3), 0x0102));
    std::filesystem::rename(fresh, path);
    Scan();
    EXPECT_EQ(Files().Flash(0), 0x0102u);

    // Rewritten in place with another size.
    testing::WriteFileBytes(path, FlashImage(PatternPayload(200, 5), 0x0103));
    Scan();
    EXPECT_EQ(Files().Flash(0), 0x0103u);
    EXPECT_EQ(Slot(kFls).payloadLength, 200u);
}

// A file whose tag is 0 matches the start value of ImageTag, but nothing has
// been read yet: it must be read, not summed over undefined buffer contents.
TEST_F(FolderScanTest, FileWithTagZeroIsReadAtStart)
{
    Bytes body(100);
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<std::uint8_t>(i);  // each byte XOR its index is 0: checksum 0
    }
    const Bytes image = testing::SealImage(body);
    ASSERT_EQ(LittleEndianWord(image, image.size() - 4), 0u);
    folder.Write("zero.fls", image);
    Scan();
    EXPECT_EQ(Files().Flash(0), LittleEndianWord(image, image.size() - 8));
    EXPECT_EQ(Slot(kFls).payloadLength, 96u);
}

// A same-tag file that grew is not read, and its checksum must not run over
// the bytes beyond those loaded (under AddressSanitizer they are poisoned).
TEST_F(FolderScanTest, NeverSumsPastTheLoadedBytes)
{
    const Bytes valid = FlashImage(PatternPayload(100), 9);
    const std::filesystem::path path = folder.Write("m.fls", valid);
    Scan();
    ASSERT_EQ(Files().Flash(0), 9u);

    // Longer, same checksum: the extra bytes equal their index and add nothing.
    Bytes grown(valid.begin(), valid.end() - 4);
    for (std::size_t i = 0; i < 16; ++i) {
        grown.push_back(static_cast<std::uint8_t>(grown.size()));
    }
    grown = testing::SealImage(grown);
    ASSERT_EQ(LittleEndianWord(grown, grown.size() - 4), LittleEndianWord(valid, valid.size() - 4));
    testing::WriteFileBytes(path, grown);

    std::uint8_t* unloaded = Slot(kFls).buffer + valid.size();
    const std::size_t unloadedSize = kTestCapacity - valid.size();
    std::copy(grown.begin() + static_cast<std::ptrdiff_t>(valid.size()), grown.end(), unloaded);
#ifdef TOLVANE_ASAN
    ASAN_POISON_MEMORY_REGION(unloaded, unloadedSize);
#endif
    Scan();
#ifdef TOLVANE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(unloaded, unloadedSize);
#endif
    (void)unloadedSize;
    EXPECT_EQ(Files().Flash(0), 0u);
    EXPECT_FALSE(Slot(kFls).holdsValidImage);
    EXPECT_EQ(Slot(kFls).payloadLength, 100u);
}

TEST_F(FolderScanTest, ValidFileWithVersionZeroShowsUnknown)
{
    folder.Write("t.boo", testing::BootloaderImage(PatternPayload(40), 0));
    Scan();
    EXPECT_EQ(Files().Bootloader(), 0u);
    EXPECT_EQ(Slot(kBootloaderSlot).payloadLength, 40u);
    EXPECT_TRUE(Slot(kBootloaderSlot).holdsValidImage);
    EXPECT_EQ(panel.Text(&PanelValues::m_BootloaderFileText), "Unbekannt");
}

TEST_F(FolderScanTest, PatternsSwitchAtHardwareRevision6)
{
    folder.Write("t.boo", testing::BootloaderImage(PatternPayload(40, 1), 100));
    folder.Write("t.bos", testing::BootloaderImage(PatternPayload(41, 2), 200));
    folder.Write("t.fir", testing::ProgramImage(PatternPayload(42, 3), {10}));
    folder.Write("t.nos", testing::ProgramImage(PatternPayload(43, 4), {20}));
    folder.Write("t.fls", FlashImage(PatternPayload(44, 5), 30));

    struct Case {
        std::uint8_t hwRevision;
        std::uint32_t bootloader;
        std::uint32_t module0;
    };
    // Back to 0 at the end: the tester went away and the first files come back.
    const Case cases[] = {{0, 100, 10}, {5, 100, 10}, {6, 200, 20}, {255, 200, 20}, {0, 100, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.hwRevision));
        hwRevision = c.hwRevision;
        Scan();
        EXPECT_EQ(Files().Bootloader(), c.bootloader);
        EXPECT_EQ(Files().Module(0), c.module0);
        EXPECT_EQ(Files().Flash(0), 30u);  // flash patterns never change
    }
}

TEST_F(FolderScanTest, RemovedFileKeepsItsPayloadLength)
{
    const std::filesystem::path path = folder.Write("m.frd", FlashImage(PatternPayload(123), 7));
    panel.flashSelection = 12;
    Scan();
    ASSERT_EQ(panel.Text(&PanelValues::m_FlashFileText), "0.07");
    ASSERT_EQ(Files().Flash(12), 7u);
    std::filesystem::remove(path);
    Scan();
    EXPECT_EQ(Files().Flash(12), 0u);
    EXPECT_EQ(panel.Text(&PanelValues::m_FlashFileText), "Unbekannt");
    EXPECT_EQ(Slot(kFrd).payloadLength, 123u);
    EXPECT_TRUE(Slot(kFrd).holdsValidImage) << "the buffer still holds the image that passed";
}

// A refused or damaged file leaves the slot's versions at 0 for the scan; the
// payload length keeps describing the image last found valid.
TEST_F(FolderScanTest, RefusesDamagedOversizedAndShortFiles)
{
    const Bytes valid = FlashImage(PatternPayload(100), 9);
    const Bytes validProgram = testing::ProgramImage(PatternPayload(100), {9});
    const std::uint32_t validTag = LittleEndianWord(valid, valid.size() - 4);
    Bytes sameTagLonger = PatternPayload(valid.size() + 16, 7);
    std::copy(valid.end() - 4, valid.end(), sameTagLonger.end() - 4);
    Bytes sameTagShorter = PatternPayload(valid.size() - 16, 7);
    std::copy(valid.end() - 4, valid.end(), sameTagShorter.end() - 4);

    struct Case {
        const char* name;
        std::size_t slot;
        Bytes file;
        bool bufferChanges;  // damaged files are read (the tag changed), refused ones are not
    };
    const Case cases[] = {
        {"bad checksum", kFls, testing::WithBadChecksum(valid), true},
        {"one byte above the capacity", kFls, FlashImage(PatternPayload(kTestCapacity - 7), 1), false},
        {"flash module of 7 bytes", kFls, Bytes(7, 0xAA), false},
        {"three bytes", kFls, Bytes(3, 0xAA), false},
        {"empty", kFls, {}, false},
        {"bootloader of 11 bytes", kBootloaderSlot, Bytes(11, 0xAA), false},
        {"program count larger than the file", kProgramSlot, testing::ProgramImageWithCount(Bytes(8, 0), {}, 90),
         false},
        // Same tag as the loaded image: never summed past the loaded bytes.
        {"same tag, longer file", kFls, sameTagLonger, false},
        {"same tag, shorter file", kFls, sameTagShorter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = c.slot == kBootloaderSlot ? "x.boo" : c.slot == kProgramSlot ? "x.fir" : "x.fls";
        const Bytes& good = c.slot == kBootloaderSlot ? testing::BootloaderImage(PatternPayload(100), 9)
                                                      : c.slot == kProgramSlot ? validProgram : valid;
        const std::filesystem::path path = folder.Write(name, good);
        Scan();
        ASSERT_TRUE(Slot(c.slot).holdsValidImage);
        const ImageSlot before = Slot(c.slot);
        const Bytes bufferBefore(before.buffer, before.buffer + kTestCapacity);

        testing::WriteFileBytes(path, c.file);
        Scan();
        EXPECT_EQ(Files().words, VersionSet{}.words);
        EXPECT_EQ(Slot(c.slot).payloadLength, 100u);
        const Bytes bufferAfter(before.buffer, before.buffer + kTestCapacity);
        EXPECT_EQ(bufferAfter != bufferBefore, c.bufferChanges);
        if (!c.bufferChanges) {
            EXPECT_EQ(Slot(c.slot).ImageTag, before.ImageTag);
            EXPECT_EQ(Slot(c.slot).loadedSize, before.loadedSize);
        }
        if (c.slot == kFls && !c.bufferChanges && c.file.size() >= 4 &&
            LittleEndianWord(c.file, c.file.size() - 4) == validTag) {
            EXPECT_FALSE(Slot(c.slot).holdsValidImage);
        }
        if (c.bufferChanges) {
            EXPECT_FALSE(Slot(c.slot).holdsValidImage) << "the buffer holds bytes that failed";
        }
        if (!Slot(c.slot).holdsValidImage) {
            EXPECT_EQ(Slot(c.slot).fileName, "") << "names a file it would not send";
        }
        Scan();  // found again on every scan
        EXPECT_EQ(Files().words, VersionSet{}.words);
        std::filesystem::remove(path);
    }
}

TEST_F(FolderScanTest, MissingFolderShowsUnknown)
{
    folder.Write("t.boo", testing::BootloaderImage(PatternPayload(40), 100));
    Scan();
    ASSERT_EQ(Files().Bootloader(), 100u);
    for (const std::string& text : {(folder.Path() / "absent").string(), std::string()}) {
        panel.SetText(&PanelValues::m_FirmwareFolder, text);
        Scan();
        EXPECT_EQ(Files().words, VersionSet{}.words);
        EXPECT_EQ(panel.Text(&PanelValues::m_BootloaderFileText), "Unbekannt");
        EXPECT_TRUE(panel.PanelUpdateRequested());
    }
}

} // namespace
} // namespace tolvane
