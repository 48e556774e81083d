#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/DisplayFormat.h"
#include "common/LittleEndian.h"
#include "tests/firmware/UpdateEngineFixture.h"

namespace tolvane::testing {
namespace {

using tester::Target;

constexpr Milliseconds kReconnectPause{300};
constexpr Milliseconds kFlashModulePause{1000};
constexpr Milliseconds kPassEndPause{500};

// Payload bytes of the data commands of the last pass, in order.
std::vector<unsigned> ChunkLengths(const tester::VirtualTester& tester, std::uint8_t dataCode)
{
    std::vector<unsigned> lengths;
    for (const auto& exchange : tester.Transcript()) {
        if (exchange.request[kFrameCodeByte] == dataCode) {
            lengths.push_back(exchange.request[kFrameLengthByte]);
        }
    }
    return lengths;
}

TEST_F(UpdateEngineTest, WithoutATesterThePassDoesNothingAndThePressWaits)
{
    WriteBootloaderFile(100, 999);
    SetChecks(1, 1, 1, 1);
    ScanFirmwareFolder(images, session.HwRevision.Load(), panel.FirmwareFolder(), panel);
    requests.update.Raise();
    session.HwRevision.Store(4);  // Connected alone decides

    Pass();

    EXPECT_TRUE(attempted.empty());
    EXPECT_TRUE(requests.update.IsRaised());
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(outcome.end, UpdateEnd::Failed);
    EXPECT_EQ(outcome.fault, UpdateFault::NoTester);
}

TEST_F(UpdateEngineTest, AutoOffAndNoPressSendsNothingAndLeavesThePanel)
{
    WriteBootloaderFile(100, 999);
    WriteProgramFile(100, std::vector<std::uint32_t>(16, 999));
    WriteFlashFile(0, 100, 999);
    SetChecks(0, 1, 1, 1);
    PollAndScan();

    Pass();

    EXPECT_TRUE(attempted.empty());
    EXPECT_TRUE(pauses.empty());
    EXPECT_FALSE(panel.PanelUpdateRequested());
    EXPECT_EQ(outcome.end, UpdateEnd::NothingDue);
}

TEST_F(UpdateEngineTest, PressWithNoRowTickedAndNothingOutOfDateIsUsedUp)
{
    WriteBootloaderFile(100, tester.identity().bootloaderVersion);
    SetChecks(1, 0, 0, 0);
    PollAndScan();
    requests.update.Raise();

    Pass();

    EXPECT_TRUE(attempted.empty());
    EXPECT_FALSE(requests.update.IsRaised());
    EXPECT_FALSE(panel.PanelUpdateRequested());
}

// Auto mode on a self-restarting tester: bootloader, program and one flash
// module in one pass; the tester receives exactly the payloads (no trailer)
// and installs the files' versions, so the next pass has nothing to send.
TEST_F(UpdateEngineTest, AutoPassBringsEverythingUpToDate)
{
    tester.identity().bootloaderVersion = 250;  // counted layouts, restarts by itself (revision 6)
    const Bytes bootloader = WriteBootloaderFile(150, 251);
    std::vector<std::uint32_t> modules(16, 100);
    modules[9] = 101;
    const Bytes program = WriteProgramFile(200, modules);
    const Bytes flash = WriteFlashFile(3, 130, 101);
    SetChecks(1, 0, 0, 0);
    PollAndScan();

    Pass();

    EXPECT_EQ(tester.Received(Target::Bootloader), bootloader);
    EXPECT_EQ(tester.Received(Target::Program), program);
    EXPECT_EQ(tester.Received(Target::Flash, 3), flash);
    EXPECT_EQ(tester.CompletedTransfers(Target::Flash), 1u);
    EXPECT_EQ(tester.identity().bootloaderVersion, 251u);
    EXPECT_EQ(tester.identity().programModules[9], 101u);
    EXPECT_EQ(tester.identity().flashModules[3], 101u);
    EXPECT_EQ(tester.Restarts(), 1u);
    EXPECT_TRUE(Paused(kReconnectPause));
    ASSERT_GE(pauses.size(), 2u);
    EXPECT_EQ(pauses[pauses.size() - 2], kFlashModulePause);
    EXPECT_EQ(pauses.back(), kPassEndPause);
    EXPECT_EQ(tester.BadChecksums(), 0u);
    ExpectCleanedUp();
    EXPECT_EQ(outcome.end, UpdateEnd::Done);
    EXPECT_TRUE(outcome.bootloaderSent);
    EXPECT_TRUE(outcome.programSent);
    EXPECT_EQ(outcome.flashModulesSent, std::vector<std::uint8_t>{3});
    EXPECT_FALSE(outcome.restartWaitGaveUp);
    // Each image sent names the file the scan took it from, its size and checksum word.
    const std::size_t sentSlots[] = {kBootloaderSlot, kProgramSlot, kFirstFlashSlot + 3};
    ASSERT_EQ(outcome.imagesSent.size(), std::size(sentSlots));
    for (std::size_t i = 0; i < std::size(sentSlots); ++i) {
        const SentImage& sent = outcome.imagesSent[i];
        const std::filesystem::path file(sent.file);
        EXPECT_EQ(sent.slot, sentSlots[i]);
        EXPECT_EQ(file.parent_path(), folder.Path());
        EXPECT_EQ(file.extension(), SlotExtension(sent.slot, session.HwRevision.Load()));
        const Bytes bytes = ReadFileBytes(file);
        ASSERT_GE(bytes.size(), 4u) << sent.file;
        EXPECT_EQ(sent.size, bytes.size());
        EXPECT_EQ(sent.checksum, LittleEndianWord(bytes, bytes.size() - 4));
    }

    PollAndScan();
    Pass();
    EXPECT_TRUE(attempted.empty());
    EXPECT_EQ(outcome.end, UpdateEnd::NothingDue);
}

TEST_F(UpdateEngineTest, ChunksAndLabels)
{
    struct Case {
        const char* name;
        bool program;  // else bootloader
        std::size_t payload;
        std::vector<unsigned> chunks;
        std::string labelAtEnd;  // the phase's label when its end command goes out
    };
    const std::vector<Case> cases = {
        {"bootloader 60: one chunk, no percentage ever", false, 60, {60}, ""},
        {"bootloader 61: 60 + 1, label stays at the last percentage", false, 61, {60, 1}, "99%"},
        {"program 60: one chunk, Fertig", true, 60, {60}, kDoneText},
        {"program 61: 60 + 1, Fertig", true, 61, {60, 1}, kDoneText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCase();
        tester.identity().hwRevision = 4;
        tester.identity().bootloaderVersion = 206;
        panel.SetTexts([](PanelValues& v) { v.m_BootloaderNs = 0; });  // no restart, no wait
        if (c.program) {
            WriteProgramFile(c.payload, {101});
        } else {
            WriteBootloaderFile(c.payload, 207);
        }
        SetChecks(1, 0, 0, 0);
        PollAndScan();
        const std::uint8_t endCode = c.program ? command::ProgramEnd : command::BootloaderEnd;
        const PanelText label = c.program ? &PanelValues::m_ProgramProgressText : &PanelValues::m_BootloaderProgressText;
        const ProgressRow row = c.program ? ProgressRow::Program : ProgressRow::Bootloader;
        std::string seenLabel = "(no end command)";
        unsigned seenProgress = 0;
        onRequest = [&](const tester::Frame& frame) {
            if (frame[kFrameCodeByte] == endCode) {
                seenLabel = panel.Text(label);
                seenProgress = panel.Progress(row);
            }
        };

        Pass();

        EXPECT_EQ(ChunkLengths(tester, c.program ? command::ProgramData : command::BootloaderData), c.chunks);
        EXPECT_EQ(seenLabel, c.labelAtEnd);
        EXPECT_EQ(seenProgress, 100u);
        ExpectCleanedUp();
    }
}

// 6001 bytes: 100 chunks of 60 and one of 1. After the 100th only one byte of
// 6001 remains, less than a hundredth, so progress shows 100 (and "Fertig")
// before the last chunk goes.
TEST_F(UpdateEngineTest, ProgressReachesHundredBeforeTheLastChunk)
{
    tester.identity().programModules = {100};
    WriteProgramFile(6001, {101});
    SetChecks(1, 0, 0, 0);
    PollAndScan();
    std::vector<unsigned> progressBeforeChunk;
    std::vector<std::string> labelBeforeChunk;
    onRequest = [&](const tester::Frame& frame) {
        if (frame[kFrameCodeByte] == command::ProgramData) {
            progressBeforeChunk.push_back(panel.Progress(ProgressRow::Program));
            labelBeforeChunk.push_back(panel.Text(&PanelValues::m_ProgramProgressText));
        }
    };

    Pass();

    ASSERT_EQ(progressBeforeChunk.size(), 101u);
    EXPECT_EQ(progressBeforeChunk[1], 1u);  // after chunk 1: 100 - floor(594100 / 6001)
    EXPECT_EQ(labelBeforeChunk[1], "1%");
    EXPECT_EQ(progressBeforeChunk[99], 99u);
    EXPECT_EQ(progressBeforeChunk[100], 100u);  // before the last chunk
    EXPECT_EQ(labelBeforeChunk[100], kDoneText);
    for (std::size_t i = 2; i < progressBeforeChunk.size(); ++i) {
        EXPECT_GE(progressBeforeChunk[i], progressBeforeChunk[i - 1]) << "chunk " << i;
    }
    EXPECT_EQ(tester.Received(Target::Program).size(), 6001u);
}

TEST_F(UpdateEngineTest, RestartCasesAfterTheBootloader)
{
    struct Case {
        const char* name;
        std::uint32_t bootloader;
        int ns;
        std::uint8_t hw;
        bool message;
        bool restartCommand;
        bool waits;
    };
    const std::vector<Case> cases = {
        {"205: the technician pulls the cable", 205, 1, 4, true, false, false},
        {"206, NS, revision 4: RestartDevice and wait", 206, 1, 4, false, true, true},
        {"206, no NS, revision 4: Fertig at once", 206, 0, 4, false, false, false},
        {"206, NS, revision 6: wait for the self-restart", 206, 1, 6, false, false, true},
        {"206, no NS, revision 6: wait for the self-restart", 206, 0, 6, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCase();
        tester.identity().hwRevision = c.hw;
        tester.identity().bootloaderVersion = c.bootloader;
        panel.SetTexts([&](PanelValues& v) { v.m_BootloaderNs = c.ns; });
        const Bytes payload = WriteBootloaderFile(90, 300);
        SetChecks(1, 0, 0, 0);
        PollAndScan();
        std::string labelAtLastRequest;
        onRequest = [&](const tester::Frame&) {
            labelAtLastRequest = panel.Text(&PanelValues::m_BootloaderProgressText);
        };
        // The technician pulls the cable before OK and plugs it in again
        // while the pass waits for that.
        bool pulled = false;
        panel.onMessage = [&](const FakePanel::Message&) {
            tester.Unplug();
            pulled = true;
        };
        panel.Run().pacer = [&](Milliseconds pause) {
            pauses.push_back(pause);
            if (pulled) {
                tester.Replug();
                pulled = false;
            }
        };

        Pass();
        panel.Run().pacer = [this](Milliseconds pause) { pauses.push_back(pause); };

        EXPECT_EQ(tester.Received(Target::Bootloader), payload);
        ASSERT_EQ(panel.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(panel.messages[0].text, "Trennen Sie jetzt die USB Verbindung und mit OK bestätigen.");
            EXPECT_EQ(panel.messages[0].caption, "Achtung");
        }
        EXPECT_EQ(Attempts(command::RestartDevice), c.restartCommand ? 1u : 0u);
        EXPECT_EQ(Paused(kReconnectPause), c.waits || c.message);
        if (c.waits) {
            EXPECT_EQ(tester.Restarts(), 1u);
            EXPECT_EQ(session.Connected.Load(), 1);  // came back within the wait
            // Told as a restart, from its start to the tester's return.
            ASSERT_FALSE(panel.testerWaits.empty());
            EXPECT_EQ(panel.testerWaits.front(), (TesterWait{TesterWaitKind::Restart, TesterWaitStep::ForLeaving, 30}));
            EXPECT_EQ(panel.testerWaits.back().step, TesterWaitStep::Back);
        } else if (!c.message) {
            EXPECT_TRUE(panel.testerWaits.empty());
        }
        // The last poll of the phase runs after "Fertig" was written.
        EXPECT_EQ(labelAtLastRequest, kDoneText);
        // That poll read the new version, yet the pass still used the old one.
        EXPECT_EQ(session.DeviceVersions.Bootloader(), 300u);
        ExpectCleanedUp();
    }
}

// The restart's wait, as the sink hears it: once per whole second of the
// bound that is left, from `from` down to `to`.
std::vector<TesterWait> RestartCountdown(TesterWaitStep step, unsigned from, unsigned to)
{
    std::vector<TesterWait> told;
    for (unsigned seconds = from; seconds + 1 > to; --seconds) {
        told.push_back({TesterWaitKind::Restart, step, seconds});
    }
    return told;
}

// Each wait is bounded by 49 polls; the sink hears the seconds left of the
// whole wait (98 polls of 300 ms, then 49 once the tester has left).
TEST_F(UpdateEngineTest, ReconnectionWaitGivesUpAfterFortyNinePolls)
{
    struct Case {
        const char* name;
        unsigned absence;  // discovery polls the tester stays away after restarting
        std::size_t expectedWaitPauses;
        std::vector<TesterWait> told;
    };
    const TesterWait awayToTheEnd{TesterWaitKind::Restart, TesterWaitStep::Over, 0};
    std::vector<TesterWait> leftAtOnce = RestartCountdown(TesterWaitStep::ForLeaving, 30, 30);
    for (const TesterWait& told : RestartCountdown(TesterWaitStep::ForReturn, 15, 1)) {
        leftAtOnce.push_back(told);
    }
    leftAtOnce.push_back(awayToTheEnd);
    std::vector<TesterWait> neverLeft = RestartCountdown(TesterWaitStep::ForLeaving, 30, 15);
    neverLeft.push_back({TesterWaitKind::Restart, TesterWaitStep::Over, 15});
    const std::vector<Case> cases = {
        {"never leaves: the first wait only", 0, 49, neverLeft},
        {"leaves and never returns: 1 + 49 polls", 10000, 1 + 49, leftAtOnce},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRestartWaitCase(c.absence);

        Pass();

        EXPECT_EQ(static_cast<std::size_t>(std::count(pauses.begin(), pauses.end(), kReconnectPause)),
                  c.expectedWaitPauses);
        EXPECT_EQ(panel.testerWaits, c.told);
    }
    // The tester that stayed away: the program phase went on and its
    // ProgramBegin failed, so the pass ended at once with the clean-up (no
    // closing pause) and the flash phase did not run.
    EXPECT_EQ(Attempts(command::ProgramData), 0u);
    EXPECT_EQ(Attempts(command::SelectFlashModule), 0u);
    EXPECT_FALSE(Paused(kPassEndPause));
    ExpectCleanedUp();
    EXPECT_EQ(outcome.end, UpdateEnd::Failed);
    EXPECT_TRUE(outcome.bootloaderSent);
    EXPECT_TRUE(outcome.restartWaitGaveUp);
    EXPECT_EQ(outcome.command, command::ProgramBegin);
    EXPECT_EQ(outcome.fault, UpdateFault::NotBackAfterRestart);
}

// With only the bootloader due, a tester that left for its restart and never
// came back is no update done: nothing later finds out, so the pass itself
// ends as failed, with the clean-up, and names no command.
TEST_F(UpdateEngineTest, ABootloaderOnlyPassWhoseTesterNeverReturnsFails)
{
    NewCase();
    tester.SetRestartAbsence(10000);
    WriteBootloaderFile(90, 300);
    SetChecks(1, 0, 0, 0);
    PollAndScan();

    Pass();

    EXPECT_EQ(tester.Restarts(), 1u);
    EXPECT_EQ(outcome.end, UpdateEnd::Failed);
    EXPECT_EQ(outcome.fault, UpdateFault::NotBackAfterRestart);
    EXPECT_EQ(outcome.phase, UpdatePhase::Bootloader);
    EXPECT_EQ(outcome.command, 0u);
    EXPECT_TRUE(outcome.bootloaderSent);
    EXPECT_TRUE(outcome.restartWaitGaveUp);
    EXPECT_FALSE(Paused(kPassEndPause));
    ExpectCleanedUp();
}

// After its restart the port may answer with another tester (swapped in
// while the first was away): that one gets nothing more of the pass. A serial
// that was not read on either side proves nothing and the pass goes on.
TEST_F(UpdateEngineTest, AnotherTesterAfterTheRestartGetsNothingMore)
{
    struct Case {
        const char* name;
        std::uint32_t serialAfterRestart;
        bool serialAnswered;  // an old bootloader answers no serial query
        bool programSent;
    };
    const Case cases[] = {
        {"the same tester back: the program follows", 4711, true, true},
        {"another tester on the port: nothing more", 4712, true, false},
        {"no serial after the restart: the pass goes on", 4712, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRestartWaitCase(1);
        tester.identity().serialNumber = 4711;
        PollAndScan();
        // The restart swaps the tester: from its end on, the port answers anew.
        onRequest = [&](const tester::Frame& frame) {
            if (frame[kFrameCodeByte] == command::BootloaderEnd) {
                tester.identity().serialNumber = c.serialAfterRestart;
                // Every serial query from now on unanswered, as an old bootloader does.
                for (unsigned query = 1; !c.serialAnswered && query <= 4; ++query) {
                    tester.InjectFault(command::ReadSerialNumber, query, tester::Fault::NoReply);
                }
            }
        };

        Pass();

        EXPECT_TRUE(outcome.bootloaderSent);
        EXPECT_EQ(outcome.programSent, c.programSent);
        EXPECT_EQ(Attempts(command::ProgramBegin), c.programSent ? 1u : 0u);
        EXPECT_EQ(outcome.end, c.programSent ? UpdateEnd::Done : UpdateEnd::Failed);
        EXPECT_EQ(outcome.fault, c.programSent ? UpdateFault::None : UpdateFault::AnotherTester);
        ExpectCleanedUp();
    }
}

// A close during the wait for a restarting tester, in either half of the
// wait, is answered after the poll in progress: the pass returns as after a
// chunk, with no further command, no "Fertig" and no clean-up.
TEST_F(UpdateEngineTest, ClosingDuringTheRestartWaitEndsItAfterOnePoll)
{
    struct Case {
        const char* name;
        unsigned absence;       // discovery polls the tester stays away after restarting
        std::size_t closeDuring;  // the wait's pause during which the window closes
    };
    const std::vector<Case> cases = {
        {"the tester has not left yet", 0, 3},
        {"the tester is away", 10000, 4},  // one poll saw it leave, three waited for it
    };
    std::size_t waitPauses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRestartWaitCase(c.absence);
        waitPauses = 0;
        panel.Run().pacer = [&](Milliseconds pause) {
            pauses.push_back(pause);
            if (pause == kReconnectPause && ++waitPauses == c.closeDuring) {
                running.Clear();
            }
        };

        Pass();

        EXPECT_EQ(waitPauses, c.closeDuring);
        EXPECT_EQ(Attempts(command::ProgramBegin), 0u);
        EXPECT_NE(panel.Text(&PanelValues::m_BootloaderProgressText), kDoneText);
        EXPECT_EQ(panel.Progress(ProgressRow::Bootloader), 100u);
        EXPECT_FALSE(Paused(kPassEndPause));
    }
}

TEST_F(UpdateEngineTest, FlashSelectionRules)
{
    struct Case {
        const char* name;
        int autoMode;
        bool press;
        int flashBox;
        int selection;
        std::vector<unsigned> expectedSent;
    };
    // Modules 2 and 5 are out of date, module 4 is up to date.
    const std::vector<Case> cases = {
        {"auto, no press: every out-of-date module", 1, false, 0, 4, {2, 5}},
        {"press with auto: only the selected out-of-date module", 1, true, 0, 5, {5}},
        {"press with auto: an unselected module waits", 1, true, 0, 4, {}},
        {"press with box, no auto: the selected one though up to date", 0, true, 1, 4, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCase();
        const Bytes module2 = WriteFlashFile(2, 70, 101);
        const Bytes module4 = WriteFlashFile(4, 70, 100);
        const Bytes module5 = WriteFlashFile(5, 70, 101);
        SetChecks(c.autoMode, 0, 0, c.flashBox);
        panel.flashSelection = c.selection;
        PollAndScan();
        if (c.press) {
            requests.update.Raise();
        }
        std::vector<unsigned> selected;
        std::vector<int> shownWhileSending;
        std::vector<std::string> phases;  // module, place and count as the sink was told
        onRequest = [&](const tester::Frame& frame) {
            if (frame[kFrameCodeByte] == command::SelectFlashModule) {
                selected.push_back(frame[kFramePayloadByte]);
                const PhaseStart phase = panel.ShownPhase(ProgressRow::Flash);
                phases.push_back(std::to_string(phase.flashModule) + " " + std::to_string(phase.place) + "/" +
                                 std::to_string(phase.count));
            } else if (frame[kFrameCodeByte] == command::FlashData) {
                shownWhileSending.push_back(panel.flashSelection);
            }
        };

        Pass();

        EXPECT_EQ(selected, c.expectedSent);
        std::vector<std::string> expectedPhases;
        for (std::size_t i = 0; i < c.expectedSent.size(); ++i) {
            expectedPhases.push_back(std::to_string(c.expectedSent[i]) + " " + std::to_string(i + 1) + "/" +
                                     std::to_string(c.expectedSent.size()));
        }
        EXPECT_EQ(phases, expectedPhases);
        std::vector<int> expectedShown;
        std::vector<int> expectedSelections;
        for (unsigned j : c.expectedSent) {
            expectedShown.insert(expectedShown.end(), 2, static_cast<int>(j));  // 70 bytes: two chunks
            expectedSelections.push_back(static_cast<int>(j));
        }
        if (!c.expectedSent.empty()) {
            expectedSelections.push_back(c.selection);  // the earlier entry again
        }
        EXPECT_EQ(shownWhileSending, expectedShown);
        EXPECT_EQ(panel.flashSelectionsSet, expectedSelections);
        EXPECT_EQ(panel.flashSelection, c.selection);
        const std::vector<Bytes> payloads = {{}, {}, module2, {}, module4, module5};
        for (unsigned j : c.expectedSent) {
            EXPECT_EQ(tester.Received(Target::Flash, j), payloads[j]) << "module " << j;
        }
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), kFlashModulePause),
                  static_cast<std::ptrdiff_t>(c.expectedSent.size()));
    }
}

TEST_F(UpdateEngineTest, ClosingMidTransferSendsNoEndCommandAndCleansNothing)
{
    WriteFlashFile(0, 200, 101);
    WriteFlashFile(1, 200, 101);
    SetChecks(1, 0, 0, 0);
    PollAndScan();
    unsigned chunks = 0;
    onRequest = [&](const tester::Frame& frame) {
        if (frame[kFrameCodeByte] == command::FlashData && ++chunks == 2) {
            running.Clear();  // the close handshake, while chunk 2 is in flight
        }
    };

    Pass();

    EXPECT_EQ(Attempts(command::FlashData), 2u);
    EXPECT_EQ(Attempts(command::FlashEnd), 0u);
    EXPECT_EQ(Attempts(command::SelectFlashModule), 1u);  // module 1 not begun
    EXPECT_EQ(tester.CompletedTransfers(Target::Flash), 0u);
    EXPECT_EQ(panel.Progress(ProgressRow::Flash), 60u);  // 100 - floor(80 * 100 / 200)
    EXPECT_EQ(panel.Text(&PanelValues::m_FlashProgressText), "60%");
    EXPECT_FALSE(Paused(kPassEndPause));
    EXPECT_EQ(outcome.end, UpdateEnd::Stopped);
    EXPECT_TRUE(outcome.flashModulesSent.empty());
    ASSERT_EQ(outcome.imagesSent.size(), 1u);  // the one cut short counts as begun
    EXPECT_EQ(outcome.imagesSent[0].slot, kFirstFlashSlot);
}

// A slot without an image that passed its checksum starts no phase: never
// loaded, or its buffer now holds a damaged file (payload length still set).
// Every row asks for all three phases by hand.
TEST_F(UpdateEngineTest, NoValidImageNoPhase)
{
    struct Case {
        const char* name;
        std::function<void()> writeFile;  // null: no file ever
        std::size_t slot;
    };
    const std::vector<Case> cases = {
        {"nothing ever loaded", nullptr, kBootloaderSlot},
        {"bootloader damaged", [this] { WriteBootloaderFile(90, 999); }, kBootloaderSlot},
        {"program damaged", [this] { WriteProgramFile(90, {999}); }, kProgramSlot},
        {"flash module 0 damaged", [this] { WriteFlashFile(0, 90, 999); }, kFirstFlashSlot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCase();
        SetChecks(1, 1, 1, 1);
        if (c.writeFile) {
            c.writeFile();
            PollAndScan();
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
                WriteFileBytes(entry.path(), WithBadChecksum(ReadFileBytes(entry.path())));
            }
        }
        PollAndScan();
        if (c.writeFile) {
            ASSERT_EQ(images.Slots[c.slot].payloadLength, 90u);  // the premise: a length is still set
            ASSERT_FALSE(images.Slots[c.slot].holdsValidImage);
        }
        requests.update.Raise();

        Pass();

        EXPECT_TRUE(attempted.empty());
        EXPECT_TRUE(pauses.empty());
        EXPECT_FALSE(panel.PanelUpdateRequested());
        EXPECT_FALSE(requests.update.IsRaised());
    }
}

// The scan inside the flash phase finds the module's file damaged after
// SelectFlashModule: not one byte of it goes, and the pass ends as after a
// failure.
TEST_F(UpdateEngineTest, FlashFileDamagedDuringThePhaseSendsNoByte)
{
    WriteFlashFile(0, 90, 101);
    WriteFlashFile(1, 90, 101);
    SetChecks(1, 0, 0, 0);
    PollAndScan();
    const std::filesystem::path file = folder.Path() / FlashFileName(0);
    onRequest = [&](const tester::Frame& frame) {
        if (frame[kFrameCodeByte] == command::SelectFlashModule) {
            WriteFileBytes(file, WithBadChecksum(ReadFileBytes(file)));
        }
    };

    Pass();

    EXPECT_EQ(Attempts(command::SelectFlashModule), 1u);
    EXPECT_EQ(Attempts(command::FlashData), 0u);
    EXPECT_EQ(Attempts(command::FlashEnd), 0u);
    ExpectCleanedUp();
    EXPECT_EQ(outcome.end, UpdateEnd::Failed);
    EXPECT_EQ(outcome.fault, UpdateFault::ImageDamaged);
    EXPECT_EQ(outcome.phase, UpdatePhase::Flash);
    EXPECT_EQ(outcome.flashModule, std::optional<std::uint8_t>{0});
    EXPECT_EQ(outcome.command, 0);
}

} // namespace
} // namespace tolvane::testing
