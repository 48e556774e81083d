// The connection poll against the in-process virtual tester: the connection
// state table, the status line's dots, the identity refresh and its order, the
// reply layouts as the tester reports them, and failures and unplugging.

#include "status/ConnectionPoll.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/DisplayFormat.h"
#include "device/Commands.h"
#include "tests/support/TappedHid.h"
#include "tests/support/TesterFixture.h"

namespace tolvane {
namespace {

using testing::TesterFixture;
using tester::Fault;

// Consecutive words make an entry's value tell its index: Versions(101, 3) gives 101, 102, 103.
std::vector<std::uint32_t> Versions(std::uint32_t first, std::size_t count)
{
    std::vector<std::uint32_t> words(count);
    std::iota(words.begin(), words.end(), first);
    return words;
}

std::string Dots(unsigned n) { return std::string(kNotConnectedText) + std::string(n, '.'); }

// The tester side is set through its identity, faults and plug state, the session side through its
// flags; a test then polls and compares the panel, the session and the requests sent. Tests that
// call a query directly must supply what the poll would have prepared.
class ConnectionPoll : public TesterFixture {
protected:
    void SetUp() override
    {
        TesterFixture::SetUp();
        tester::Identity& id = tester.identity();
        id.hwRevision = 6;
        id.serialNumber = 4711;
        id.bootloaderVersion = 250;
        // Module words start at 101 and flash words at 201, so a displayed version gives away both
        // list and index: module 11 is 112, shown as 1.12, and flash 12 is 213, shown as 2.13.
        // Bootloader 250 selects the counted reply layout for both lists.
        id.programModules = Versions(101, kProgramModuleCount);
        id.flashModules = Versions(201, kFlashModuleCount);
    }

    std::string Text(PanelText member) const { return panel.Text(member); }
    unsigned Sent(std::uint8_t code) const { return tester.CommandCount(code); }
    // A refresh begins with the hardware revision query, so a single such request is enough to
    // show that one was started.
    bool Refreshed() const { return Sent(command::ReadHwRevision) != 0; }

    // A tester found and read once; requests and panel updates from then on start afresh.
    void ConnectAndRead()
    {
        // A first find reads the identity even without this request. Raising it makes the helper
        // read again when the session is already connected, as in the second round of the
        // failed-queries test.
        session.RefreshRequest.Raise();
        PollConnection(session, panel);
        ASSERT_TRUE(session.Connected.IsRaised());
        panel.TakePanelUpdateRequest();
        // The first find enables the Update button; that call would otherwise head the list which
        // the unplug test compares as a whole.
        panel.buttonCalls.clear();
        // Empties the list that CommandCodes returns. The totals behind Sent run on: the
        // old-layout test still counts the ReadMoreModuleVersions request sent during this read.
        tester.ClearTranscript();
    }
};

// One poll as a table row: connected, refreshRequest and present are the state before it, the
// remaining fields what must hold after it. The rows are filled by position, and several
// neighbours are bools, so swapping two of those fields would still compile and silently change
// the meaning.
struct StateRow {
    const char* name;
    bool connected;
    bool refreshRequest;
    bool present;
    bool connectedAfter;
    bool refreshed;
    bool refreshRequestAfter;
    const char* status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StateRow; without it a failing row would be printed as raw bytes.
void PrintTo(const StateRow& row, std::ostream* os) { *os << row.name; }

class ConnectionStateTable : public ConnectionPoll, public ::testing::WithParamInterface<StateRow> {};

TEST_P(ConnectionStateTable, Poll)
{
    const StateRow& row = GetParam();
    session.Connected.Store(row.connected);
    session.RefreshRequest.Store(row.refreshRequest);
    if (!row.present) {
        tester.Unplug();
    }

    PollConnection(session, panel);

    EXPECT_EQ(session.Connected.IsRaised(), row.connectedAfter);
    EXPECT_EQ(Refreshed(), row.refreshed);
    EXPECT_EQ(session.RefreshRequest.IsRaised(), row.refreshRequestAfter);
    EXPECT_EQ(Text(&PanelValues::m_StatusText), row.status);
    const bool firstFind = !row.connected && row.present;
    const bool lost = row.connected && !row.present;
    EXPECT_EQ(session.LogButtonsLive.IsRaised(), firstFind);
    EXPECT_EQ(panel.ButtonState(JobButton::Update), firstFind ? 1 : lost ? 0 : -1);
    EXPECT_EQ(session.HwRevision.Load(), row.refreshed ? 6 : 0);
    // Not finding the tester raises no panel update of its own; losing it
    // does, through ResetIdentity.
    EXPECT_EQ(panel.PanelUpdateRequested(), row.refreshed || firstFind || lost);
}

// A first find refreshes whether or not a request is raised, and leaves a raised one standing, so
// the next connected poll reads once more. Only a poll that starts connected and finds the tester
// uses the request up. The row names become part of the test names, so they must be unique and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectionStateTable,
    ::testing::Values(
        StateRow{"FirstFindIgnoresAClearedRequest", false, false, true, true, true, false, kConnectedText},
        StateRow{"FirstFindLeavesARaisedRequest", false, true, true, true, true, true, kConnectedText},
        StateRow{"ConnectedAndAskedToRefresh", true, true, true, true, true, false, kConnectedText},
        StateRow{"ConnectedNotAsked", true, false, true, true, false, false, kConnectedText},
        StateRow{"StillAbsent", false, true, false, false, false, true, "Nicht verbunden."},
        StateRow{"GoneWhileConnected", true, true, false, false, false, true, "Nicht verbunden."}),
    [](const ::testing::TestParamInfo<StateRow>& info) { return std::string(info.param.name); });

TEST_F(ConnectionPoll, DotsRunOneToTenThenZeroAndSurviveAFind)
{
    tester.Unplug();
    // Twelve polls cover the wrap: the count reaches 10, the next poll shows no dot at all, and
    // the one after that starts again at 1.
    const unsigned expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1};
    for (unsigned dots : expected) {
        PollConnection(session, panel);
        EXPECT_EQ(Text(&PanelValues::m_StatusText), Dots(dots));
        EXPECT_EQ(session.DotCount.Load(), dots);
    }
    tester.Replug();
    PollConnection(session, panel);
    EXPECT_EQ(Text(&PanelValues::m_StatusText), kConnectedText);
    tester.Unplug();
    PollConnection(session, panel);
    // The find in between did not reset the count, so the loss continues from 1 to 2.
    EXPECT_EQ(Text(&PanelValues::m_StatusText), Dots(2));
}

TEST_F(ConnectionPoll, ReadsAFullIdentity)
{
    // Selections count from 0, so these pick the twelfth module word, 101 + 11 = 112, and the last
    // flash word, 201 + 12 = 213. No refresh is requested, as the first find reads by itself.
    panel.moduleSelection = 11;
    panel.flashSelection = 12;
    PollConnection(session, panel);

    EXPECT_EQ(Text(&PanelValues::m_HwText), "6");
    EXPECT_EQ(Text(&PanelValues::m_SerialText), "4711");
    EXPECT_EQ(Text(&PanelValues::m_BootloaderVersionText), "2.50");
    EXPECT_EQ(Text(&PanelValues::m_ModuleVersionText), "1.12");
    EXPECT_EQ(Text(&PanelValues::m_FlashVersionText), "2.13");
    VersionSet expected;
    expected.Bootloader() = 250;
    for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
        expected.Flash(j) = 201 + j;
    }
    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        expected.Module(i) = 101 + i;
    }
    // The panel shows only the selected entries; this comparison covers the words of both lists in
    // full.
    EXPECT_EQ(session.DeviceVersions.words, expected.words);
}

TEST_F(ConnectionPoll, RefreshFillsThePanelStepByStep)
{
    struct Seen {
        std::uint8_t code;
        bool updateRequested;
        PanelValues values;
    };
    // Every request on its way to the tester, as the window would see the panel
    // at that moment: whether a panel update is pending (then taken, like a
    // timer tick) and what the texts hold.
    std::vector<Seen> seen;
    // The tap sits between the session and the virtual tester, which lets the test look at the
    // panel in the middle of a single PollConnection call.
    testing::TappedHid bus(hid);
    bus.onRequest = [&](const tester::Frame& request) {
        seen.push_back({request[kFrameCodeByte], panel.PanelUpdateRequested(), panel.Snapshot()});
        // Taking the update here means that a flag seen at the next request was raised by the step
        // in between and is not left over from an earlier one.
        panel.TakePanelUpdateRequest();
    };
    // The fixture's session does not go through the tap, so the test needs a session of its own on
    // the tapped bus.
    TesterSession watched(bus, {}, running);
    // The first reply carries at most 8 module words, so 12 modules need a second request for the
    // other 4.
    tester.identity().programModules = Versions(101, 12);  // two module requests
    panel.moduleSelection = 9;
    panel.flashSelection = 4;
    // Starting out connected keeps the first-find actions away, which would raise a panel update
    // of their own.
    watched.Connected.Raise();
    watched.RefreshRequest.Raise();

    PollConnection(watched, panel);

    // Each request: its code, whether the step before raised a panel update,
    // and the text that step wrote (none before the first and inside the
    // module step).
    const struct {
        std::uint8_t code;
        bool updateRequested;
        PanelText written;
        const char* text;
    } expected[] = {
        {command::ReadHwRevision, false, nullptr, nullptr},
        {command::ReadSerialNumber, true, &PanelValues::m_HwText, "6"},
        {command::ReadBootloaderVersion, true, &PanelValues::m_SerialText, "4711"},
        {command::ReadModuleVersions, true, &PanelValues::m_BootloaderVersionText, "2.50"},
        {command::ReadMoreModuleVersions, false, nullptr, nullptr},
        {command::ReadFlashVersions, true, &PanelValues::m_ModuleVersionText, "1.10"},
    };
    // Must be fatal: the loop below uses the index of a seen request to look into expected, and
    // extra requests would run past its end.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].code, expected[k].code);
        EXPECT_EQ(seen[k].updateRequested, expected[k].updateRequested);
        if (expected[k].written != nullptr) {
            // The text belongs to the step before: when the serial number is requested, the
            // hardware text must already read 6.
            EXPECT_EQ(seen[k].values.*expected[k].written, expected[k].text);
        }
    }
    // The module text was not there before its step, the flash text comes last.
    EXPECT_EQ(seen[3].values.m_ModuleVersionText, "");
    EXPECT_EQ(seen[5].values.m_FlashVersionText, "");
    // No request follows the flash step, so the tap cannot observe its result; the update and the
    // text are checked after the poll. Entry 4 is 201 + 4 = 205, shown as 2.05.
    EXPECT_TRUE(panel.PanelUpdateRequested());
    EXPECT_EQ(Text(&PanelValues::m_FlashVersionText), "2.05");
}

TEST_F(ConnectionPoll, ShowsTheReportedIdentity)
{
    // Revisions 0 and 3 are shown as 4, while 5 and 6 stay as they are. The serial number is shown
    // as a signed 32-bit value, so all ones reads -1. The last two digits of a version word go
    // behind the point, padded with zeros: 5 becomes 0.05 and 1000 becomes 10.00.
    const struct {
        const char* name;
        std::uint8_t hwRevision;
        std::uint32_t serial;
        std::uint32_t bootloader;
        const char* hwText;
        const char* serialText;
        const char* bootloaderText;
    } rows[] = {
        {"revision 0", 0, 1, 131, "4", "1", "1.31"},
        {"revision 3", 3, 1, 131, "4", "1", "1.31"},
        {"revision 5", 5, 1, 5, "5", "1", "0.05"},
        {"serial all ones", 6, 0xFFFFFFFF, 1000, "6", "-1", "10.00"},
        {"serial top bit", 6, 0x80000000, 0, "6", "-2147483648", "0.00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tester.identity().hwRevision = row.hwRevision;
        tester.identity().serialNumber = row.serial;
        tester.identity().bootloaderVersion = row.bootloader;
        // Only the first row is a first find; the later ones poll a connected session, which reads
        // the identity only when asked.
        session.RefreshRequest.Raise();

        PollConnection(session, panel);

        EXPECT_EQ(Text(&PanelValues::m_HwText), row.hwText);
        // The session keeps the revision as shown, so a reported 0 is stored as 4.
        EXPECT_EQ(session.HwRevision.Load(), std::stoi(row.hwText));
        EXPECT_EQ(Text(&PanelValues::m_SerialText), row.serialText);
        EXPECT_EQ(Text(&PanelValues::m_BootloaderVersionText), row.bootloaderText);
        EXPECT_EQ(session.DeviceVersions.Bootloader(), row.bootloader);
    }
}

// The two lists read directly, to see all entries rather than the selected one.
TEST_F(ConnectionPoll, ModuleVersionsFollowTheBootloaderLayout)
{
    // At bootloader 101 two words are read, however many modules the tester has; at 102 a count in
    // the reply decides. A 0 inside the count is a real entry and shows as 0.00, whereas an entry
    // beyond it shows as unknown. With 12 or 20 modules one further request is sent, and entries
    // past 16 are dropped.
    const struct {
        const char* name;
        std::uint32_t bootloader;
        std::vector<std::uint32_t> reported;
        std::size_t shown;  // entries 0..shown-1 show the reported words
        unsigned moreRequests;
    } rows[] = {
        {"old layout, two words", 101, {150, 0, 170, 180}, 2, 0},
        {"counted, none", 102, {}, 0, 0},
        {"counted, word of 0 shown", 102, {150, 0, 170, 180}, 4, 0},
        {"counted, 12", 250, Versions(101, 12), 12, 1},
        {"counted, 20 cut to 16", 250, Versions(101, 20), 16, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tester.identity().bootloaderVersion = row.bootloader;
        tester.identity().programModules = row.reported;
        ASSERT_TRUE(Connect());
        // The query picks the layout from the session's bootloader word, which a full refresh
        // would have read just before. Calling the query alone means setting it by hand, and it
        // has to match the version the tester answers with.
        session.DeviceVersions.Bootloader() = row.bootloader;
        // The total runs on across the rows, so only the difference belongs to this one.
        const unsigned moreBefore = Sent(command::ReadMoreModuleVersions);

        std::array<std::string, kProgramModuleCount> texts;
        EXPECT_TRUE(QueryModuleVersions(session, texts));

        EXPECT_EQ(Sent(command::ReadMoreModuleVersions) - moreBefore, row.moreRequests);
        for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
            const std::uint32_t word = i < row.shown ? row.reported[i] : 0;
            EXPECT_EQ(session.DeviceVersions.Module(i), word) << i;
            EXPECT_EQ(texts[i], i < row.shown ? FormatVersion(word) : kUnknownText) << i;
        }
    }
}

TEST_F(ConnectionPoll, FlashVersionsFollowTheBootloaderLayout)
{
    std::vector<std::uint32_t> reported = Versions(201, kFlashModuleCount);
    // Unlike in the module list, a flash word of 0 counts as unknown even inside the counted
    // layout, so entry 3 must show no version.
    reported[3] = 0;
    // The two sides of the layout change: at 210 only flash 0 is read, at 211 the whole counted
    // list.
    for (std::uint32_t bootloader : {210u, 211u}) {
        SCOPED_TRACE(bootloader);
        tester.identity().bootloaderVersion = bootloader;
        tester.identity().flashModules = reported;
        ASSERT_TRUE(Connect());
        session.DeviceVersions.Bootloader() = bootloader;

        std::array<std::string, kFlashModuleCount> texts;
        EXPECT_TRUE(QueryFlashVersions(session, texts));

        const bool counted = bootloader >= 211;
        for (std::size_t j = 0; j < kFlashModuleCount; ++j) {
            const bool shown = counted ? j != 3 : j == 0;
            EXPECT_EQ(session.DeviceVersions.Flash(j), shown ? reported[j] : 0) << j;
            EXPECT_EQ(texts[j], shown ? FormatVersion(reported[j]) : kUnknownText) << j;
        }
    }
}

TEST_F(ConnectionPoll, TheSelectionsChooseTheTextsAtTheNextRefresh)
{
    // Valid indexes are 0 to 15 for modules and 0 to 12 for flash, so the second row takes the
    // last entry of each list and the fourth the first index beyond it.
    const struct {
        int module;
        int flash;
        const char* moduleText;
        const char* flashText;
    } rows[] = {
        {0, 0, "1.01", "2.01"},
        {15, 12, "1.16", "2.13"},
        {-1, -1, kUnknownText, kUnknownText},  // none selected
        {16, 13, kUnknownText, kUnknownText},  // past the lists
    };
    for (const auto& row : rows) {
        panel.moduleSelection = row.module;
        panel.flashSelection = row.flash;
        session.RefreshRequest.Raise();
        PollConnection(session, panel);
        EXPECT_EQ(Text(&PanelValues::m_ModuleVersionText), row.moduleText) << row.module;
        EXPECT_EQ(Text(&PanelValues::m_FlashVersionText), row.flashText) << row.flash;
    }

    // A new selection changes nothing until the next refresh. The poll for the last row started
    // connected and used up its request, so this one leaves the unknown text in place; the
    // requested one then shows 101 + 2 = 103 as 1.03.
    panel.moduleSelection = 2;
    PollConnection(session, panel);  // no refresh asked for
    EXPECT_EQ(Text(&PanelValues::m_ModuleVersionText), kUnknownText);
    session.RefreshRequest.Raise();
    PollConnection(session, panel);
    EXPECT_EQ(Text(&PanelValues::m_ModuleVersionText), "1.03");
}

TEST_F(ConnectionPoll, UnplugWhileConnectedResetsThePanelAndKeepsTheVersions)
{
    ConnectAndRead();
    const VersionSet read = session.DeviceVersions;
    session.DotCount.Store(4);

    tester.Unplug();
    PollConnection(session, panel);

    EXPECT_EQ(Text(&PanelValues::m_StatusText), Dots(5));
    for (PanelText member : {&PanelValues::m_HwText, &PanelValues::m_SerialText, &PanelValues::m_BootloaderVersionText,
                             &PanelValues::m_ModuleVersionText, &PanelValues::m_FlashVersionText}) {
        EXPECT_EQ(Text(member), kUnknownText);
    }
    const std::vector<std::pair<JobButton, bool>> disabled = {
        {JobButton::ReadLog, false}, {JobButton::Report, false}, {JobButton::Update, false}};
    EXPECT_EQ(panel.buttonCalls, disabled);
    EXPECT_FALSE(session.Connected.IsRaised());
    EXPECT_FALSE(session.LogButtonsLive.IsRaised());
    EXPECT_EQ(session.HwRevision.Load(), 0);
    EXPECT_TRUE(panel.PanelUpdateRequested());
    EXPECT_EQ(session.DeviceVersions.words, read.words);

    // Back again: a first find, with the first-connect actions and a refresh.
    tester.Replug();
    PollConnection(session, panel);
    EXPECT_EQ(panel.ButtonState(JobButton::Update), 1);
    EXPECT_EQ(Text(&PanelValues::m_HwText), "6");
}

TEST_F(ConnectionPoll, EnableTesterButtonsEnablesUpdateAndMakesLogButtonsLive)
{
    EnableTesterButtons(session, panel);
    EXPECT_TRUE(session.LogButtonsLive.IsRaised());
    EXPECT_TRUE(panel.PanelUpdateRequested());
    EXPECT_EQ(panel.ButtonState(JobButton::Update), 1);
    EXPECT_EQ(panel.ButtonState(JobButton::ReadLog), -1);
}

TEST_F(ConnectionPoll, ResetIdentityLeavesTheStatusLineAndVersions)
{
    panel.SetText(&PanelValues::m_StatusText, kConnectedText);
    session.DeviceVersions.Module(3) = 77;
    session.HwRevision.Store(6);
    session.LogButtonsLive.Raise();

    ResetIdentity(session, panel);

    EXPECT_EQ(Text(&PanelValues::m_StatusText), kConnectedText);
    EXPECT_EQ(session.DeviceVersions.Module(3), 77u);
    EXPECT_EQ(Text(&PanelValues::m_SerialText), kUnknownText);
    EXPECT_EQ(session.HwRevision.Load(), 0);
    EXPECT_FALSE(session.LogButtonsLive.IsRaised());
    EXPECT_TRUE(panel.PanelUpdateRequested());
    EXPECT_EQ(panel.ButtonState(JobButton::ReadLog), 0);
    EXPECT_EQ(panel.ButtonState(JobButton::Report), 0);
    EXPECT_EQ(panel.ButtonState(JobButton::Update), 0);
}

TEST_F(ConnectionPoll, FailedQueriesLeaveUnknownAndTheRefreshGoesOn)
{
    // Listed in the order a refresh sends them. ReadMoreModuleVersions is absent because a failed
    // first module read is not followed by a second.
    const std::uint8_t identityCodes[] = {command::ReadHwRevision, command::ReadSerialNumber,
                                          command::ReadBootloaderVersion, command::ReadModuleVersions,
                                          command::ReadFlashVersions};
    for (Fault fault : {Fault::NoReply, Fault::WrongEcho}) {
        SCOPED_TRACE(static_cast<int>(fault));
        // In the second round the session is still connected and the faults are cleared, so this
        // reads real values again for the next fault to wipe out.
        ConnectAndRead();
        for (std::uint8_t code : identityCodes) {
            tester.InjectFault(code, 1, fault);
        }
        session.RefreshRequest.Raise();

        PollConnection(session, panel);

        // Every query was tried although each failed.
        EXPECT_EQ(tester.CommandCodes(), std::vector<std::uint8_t>(std::begin(identityCodes), std::end(identityCodes)));
        for (PanelText member : {&PanelValues::m_HwText, &PanelValues::m_SerialText,
                                 &PanelValues::m_BootloaderVersionText, &PanelValues::m_ModuleVersionText,
                                 &PanelValues::m_FlashVersionText}) {
            EXPECT_EQ(Text(member), kUnknownText);
        }
        EXPECT_EQ(session.HwRevision.Load(), 6) << "kept from the earlier read";
        // A failed version query leaves zeros instead of the earlier words, unlike an unplug,
        // which keeps them.
        EXPECT_EQ(session.DeviceVersions.words, VersionSet{}.words);
        // Failed replies do not count as a loss: the tester is still present, so the connection
        // and its status text stay.
        EXPECT_TRUE(session.Connected.IsRaised());
        EXPECT_EQ(Text(&PanelValues::m_StatusText), kConnectedText);
        tester.ClearFaults();
    }
}

TEST_F(ConnectionPoll, WithoutABootloaderVersionTheListsAreReadInTheOldLayouts)
{
    ConnectAndRead();
    // The failed read leaves the bootloader word at 0, which lies below both layout limits, so
    // each list is parsed the old way.
    tester.InjectFault(command::ReadBootloaderVersion, 1, Fault::NoReply);
    panel.moduleSelection = 1;
    panel.flashSelection = 0;
    session.RefreshRequest.Raise();

    PollConnection(session, panel);

    // The tester answers in its counted layouts; read as old ones, module 1 is
    // bytes 6..9 (module 0 of the counted reply) and flash 0 is bytes 2..5
    // (the count 13 and three bytes that are not read).
    EXPECT_EQ(Text(&PanelValues::m_BootloaderVersionText), kUnknownText);
    EXPECT_EQ(Text(&PanelValues::m_ModuleVersionText), "1.01");
    EXPECT_EQ(Text(&PanelValues::m_FlashVersionText), "0.13");
    EXPECT_EQ(Sent(command::ReadMoreModuleVersions), 1u) << "only the first, counted read";
    // The old layout yields modules 0 and 1 only. Module 2 held 103 from the first read, so a 0
    // shows that the list was cleared.
    EXPECT_EQ(session.DeviceVersions.Module(2), 0u);
}

TEST_F(ConnectionPoll, AFailedSecondModuleReadKeepsTheFirstGroup)
{
    tester.identity().programModules = Versions(101, 12);
    ASSERT_TRUE(Connect());
    session.DeviceVersions.Bootloader() = 250;
    // Only the second request fails; the first has by then delivered its 8 words.
    tester.InjectFault(command::ReadMoreModuleVersions, 1, Fault::NoReply);

    std::array<std::string, kProgramModuleCount> texts;
    // False reports an incomplete list, yet what had arrived stays usable: entry 7 is 108 and
    // shows 1.08, while entry 8 is 0 and unknown.
    EXPECT_FALSE(QueryModuleVersions(session, texts));

    for (std::size_t i = 0; i < kProgramModuleCount; ++i) {
        EXPECT_EQ(texts[i], i < 8 ? FormatVersion(101 + i) : kUnknownText) << i;
        EXPECT_EQ(session.DeviceVersions.Module(i), i < 8 ? 101 + i : 0) << i;
    }
}

} // namespace
} // namespace tolvane
