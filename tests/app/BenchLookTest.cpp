// The bench's look at the bus: each row's due count is taken against the
// files its own tester takes, also on a bench that holds testers of both
// file patterns (below and from kSecondPatternRevision), and a pass's scan
// for one tester leaves the others' counts as they are.

#include "app/BenchLook.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/BenchRowSink.h"
#include "firmware/FolderScan.h"
#include "firmware/ImageSlotTable.h"
#include "service/Startup.h"
#include "tests/support/InProcessTesters.h"

namespace tolvane {
namespace {

using testing::InProcessTesters;

constexpr unsigned kLooks = 3;  // arrival and identity, then the scan for the revisions read

class BenchLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AllocateImageBuffers(images, [](const std::string&) {}, run));
        bench.keepRunning.Raise();
        bench.testers[0]->identity().hwRevision = kSecondPatternRevision - 1;
        bench.testers[1]->identity().hwRevision = kSecondPatternRevision;
        // Only the earlier testers' bootloader file is newer than theirs (250).
        bench.folder.Write("a.boo", testing::BootloaderImage(testing::PatternPayload(500, 3), 260));
    }
    void TearDown() override { ReleaseImageBuffers(images); }

    // Due counts by node, as the rows have them.
    std::map<std::string, std::string> DueByNode() const
    {
        std::map<std::string, std::string> due;
        for (const BenchTester& row : rows.Rows()) {
            due[row.node] = RowTexts(row, Untranslated).due;
        }
        return due;
    }

    InProcessTesters bench{2};
    RunContext run;
    BenchRows rows;
    FirmwareImages images;
};

TEST_F(BenchLookTest, CountsWhatIsDueAgainstEachTestersOwnFiles)
{
    BenchLook look(bench.hid, run, bench.keepRunning, rows, images);
    look.UseFolder(bench.folder.Path().string());
    for (unsigned i = 0; i < kLooks; ++i) {
        look.Look(BenchLook::Passes::None);
    }
    // The bootloader, flash.fls and flash.bmw; flash.fls and flash.bmw.
    const std::map<std::string, std::string> expected{{"inprocess:0", "3"}, {"inprocess:1", "2"}};
    EXPECT_EQ(DueByNode(), expected);

    // A pass's scan for the later tester, through its row's sink, as a lane scans.
    const std::vector<BenchTester> shown = rows.Rows();
    ASSERT_EQ(shown.size(), 2U);
    FirmwareImages laneImages;
    ASSERT_TRUE(AllocateImageBuffers(laneImages, [](const std::string&) {}, run));
    for (const BenchTester& row : shown) {
        BenchRowSink sink(run, rows, row.key);
        sink.ShowField(TesterField::HwRevision, std::to_string(*row.hwRevision));
        ScanFirmwareFolder(laneImages, static_cast<std::uint8_t>(*row.hwRevision), bench.folder.Path().string(), sink);
        EXPECT_EQ(DueByNode(), expected) << "after the scan for HW " << *row.hwRevision;
    }
    ReleaseImageBuffers(laneImages);
}

} // namespace
} // namespace tolvane
