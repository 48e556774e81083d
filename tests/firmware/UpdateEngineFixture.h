#pragma once
// The update engine's test bench: the virtual tester behind a tap that sees
// every request the product tries to send (also to a tester that has left the
// bus), small slot buffers, a firmware folder that is also the tester's
// catalog (so a completed transfer installs the file's versions), and helpers
// to run a pass or a whole service-cycle turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "service/CycleRequests.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "firmware/FolderScan.h"
#include "firmware/ImageSlotTable.h"
#include "firmware/UpdateEngine.h"
#include "status/ConnectionPoll.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TappedHid.h"
#include "tests/support/TesterFixture.h"

namespace tolvane::testing {

class UpdateEngineTest : public TesterFixture {
protected:
    static constexpr std::uint32_t kTestSlotCapacity = 16384;

    void SetUp() override
    {
        TesterFixture::SetUp();
        Prepare();
    }

    // A fresh start for the next row of a table: tester, panel, shared state,
    // folder and records as a new test would find them.
    void NewCase()
    {
        tester = tester::VirtualTester{};
        panel.StoreFromControls(PanelValues{});
        panel.moduleSelection = 0;
        panel.flashSelection = 0;
        panel.flashSelectionsSet.clear();
        panel.buttonCalls.clear();
        panel.messages.clear();
        panel.testerWaits.clear();
        panel.onMessage = nullptr;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            std::filesystem::remove(entry.path());
        }
        pauses.clear();
        onRequest = nullptr;
        Prepare();
    }

    void Prepare()
    {
        tap.onRequest = [this](const tester::Frame& frame) {
            attempted.push_back(frame[kFrameCodeByte]);
            if (onRequest) {
                onRequest(frame);
            }
        };
        for (std::size_t slot = 0; slot < kImageSlotCount; ++slot) {
            buffers[slot].assign(kTestSlotCapacity, 0);
            images.Slots[slot] = ImageSlot{};
            images.Slots[slot].buffer = buffers[slot].data();
            images.Slots[slot].capacity = kTestSlotCapacity;
        }
        panel.SetTexts([this](PanelValues& v) {
            v.m_FirmwareFolder = folder.Path().string();
            v.m_BootloaderNs = 1;  // as the dialog sets it for the whole run
        });
        tester.SetCatalogFolder(folder.Path().string());
        tester.SetRestartAbsence(2);
        running.Raise();
    }

    // --- image files, in the folder under every name the scan may look for ---
    Bytes WriteBootloaderFile(std::size_t payloadLength, std::uint32_t version)
    {
        Bytes payload = PatternPayload(payloadLength, 1);
        const Bytes image = BootloaderImage(payload, version);
        folder.Write("image.boo", image);
        folder.Write("image.bos", image);
        return payload;
    }
    Bytes WriteProgramFile(std::size_t payloadLength, const std::vector<std::uint32_t>& versions)
    {
        Bytes payload = PatternPayload(payloadLength, 2);
        const Bytes image = ProgramImage(payload, versions);
        folder.Write("image.fir", image);
        folder.Write("image.nos", image);
        return payload;
    }
    Bytes WriteFlashFile(unsigned module, std::size_t payloadLength, std::uint32_t version)
    {
        Bytes payload = PatternPayload(payloadLength, static_cast<std::uint8_t>(3 + module));
        folder.Write(FlashFileName(module), FlashImage(payload, version));
        return payload;
    }
    static std::string FlashFileName(unsigned module)
    {
        return "image" + std::string(kImageSlotTable[kFirstFlashSlot + module].extension);
    }

    static Bytes ReadFileBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    void SetChecks(int autoMode, int bootloader, int programs, int flash)
    {
        panel.SetTexts([&](PanelValues& v) {
            v.m_AutoMode = autoMode;
            v.m_UpdateBootloader = bootloader;
            v.m_UpdatePrograms = programs;
            v.m_UpdateFlash = flash;
        });
    }

    // The first part of a service-cycle turn: poll and scan.
    void PollAndScan()
    {
        session.RefreshRequest.Raise();
        PollConnection(session, panel);
        ScanFirmwareFolder(images, session.HwRevision.Load(), panel.FirmwareFolder(), panel);
    }

    // A new row whose pass sends the bootloader to a tester that stays away
    // `absence` discovery polls after restarting, with a program module due
    // after the wait; polled and scanned, ready for Pass().
    void NewRestartWaitCase(unsigned absence)
    {
        NewCase();
        tester.SetRestartAbsence(absence);
        tester.identity().programModules = {100};
        WriteBootloaderFile(90, 300);
        WriteProgramFile(90, {101});
        SetChecks(1, 0, 0, 0);
        PollAndScan();
    }

    // One update pass, with only its own requests recorded.
    void Pass()
    {
        attempted.clear();
        pauses.clear();
        tester.ClearTranscript();
        panel.TakePanelUpdateRequest();
        panel.passEndsTold = 0;
        outcome = RunUpdatePass(session, images, TakeCycleUpdateRequest(session, requests, panel), panel);
    }

    // Whole turns until a pass sends nothing (at most `limit` turns).
    void TurnUntilQuiet(int limit = 4)
    {
        for (int turn = 0; turn < limit; ++turn) {
            PollAndScan();
            if (session.HwRevision.Load() == 0) {
                continue;
            }
            Pass();
            if (attempted.empty()) {
                return;
            }
        }
    }

    unsigned Attempts(std::uint8_t code) const
    {
        return static_cast<unsigned>(std::count(attempted.begin(), attempted.end(), code));
    }

    bool Paused(Milliseconds duration) const
    {
        return std::find(pauses.begin(), pauses.end(), duration) != pauses.end();
    }

    // The clean-up: the last pass told the sink once that its rows are over,
    // and asked for that to be shown (what a front end then shows is its own).
    void ExpectCleanedUp() const
    {
        EXPECT_EQ(panel.passEndsTold, 1u);
        EXPECT_TRUE(panel.PanelUpdateRequested());
    }

    TempFolder folder;
    TappedHid tap{hid};
    // The session the engine works on: behind the tap. Hides the fixture's
    // own, which sees no requests.
    TesterSession session{tap, {}, running};
    CHidDevice& device = session.Device();
    FirmwareImages images;
    std::vector<std::uint8_t> attempted;  // codes of every request of the last Pass(), in order
    UpdateOutcome outcome;                // what the last Pass() handed back
    std::function<void(const tester::Frame&)> onRequest;  // runs before each request reaches the tester
    std::array<std::vector<std::uint8_t>, kImageSlotCount> buffers;
};

} // namespace tolvane::testing
