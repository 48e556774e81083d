#pragma once
// The bench window on an in-process bus of four virtual testers (serials 4711
// to 4714, a claim each, as real nodes have), each installing from a firmware
// folder with a flash.fls and a flash.bmw image that the window's settings
// name. A tester can be shown as held by another program (HoldElsewhere), as
// a panel opened for its row holds it.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <wx/checkbox.h>

#include "app/wx/BenchWindow.h"
#include "service/Settings.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/gui/GuiHarness.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/WrappedHid.h"

namespace tolvane::testing {

// A bus on which the testers sit on USB ports, another program may hold single
// testers (not claimed, their holder named), and which shows a test every
// request with the node it goes to (onRequest: set before the bench starts;
// runs on the sender's thread).
class HeldBus : public WrappedHid {
public:
    using WrappedHid::WrappedHid;
    std::function<void(const std::string& node, const tester::Frame& frame)> onRequest;

    // The in-process nodes on USB ports, as a hub's: "inprocess:N" on port 1-(N+2).
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        std::vector<HidInterfaceInfo> found = WrappedHid::Enumerate(vendorId, productId);
        for (HidInterfaceInfo& info : found) {
            info.port = PortOf(info.path);
        }
        return found;
    }
    static std::string PortOf(const std::string& node)
    {
        constexpr std::size_t kFirstHubPort = 2;
        return "1-" + std::to_string(kFirstHubPort + std::stoul(node.substr(node.find(':') + 1)));
    }

    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override
    {
        std::unique_ptr<HidConnection> opened = WrappedHid::Open(path, error);
        if (!opened || !onRequest) {
            return opened;
        }
        return std::make_unique<Tap>(std::move(opened), path, *this);
    }
    void HoldElsewhere(const std::string& path, std::optional<TesterHolder> holder)
    {
        const std::lock_guard lock(mutex_);
        if (holder) {
            held_[path] = *holder;
        } else {
            held_.erase(path);
        }
    }
    HidClaimResult Claim(const std::string& path) override
    {
        if (std::optional<TesterHolder> holder = Holder(path)) {
            HidClaimResult held;
            held.heldBy = holder;
            return held;
        }
        return WrappedHid::Claim(path);
    }
    std::optional<TesterHolder> HeldBy(const std::string& path) override
    {
        std::optional<TesterHolder> holder = Holder(path);
        return holder ? holder : WrappedHid::HeldBy(path);
    }

protected:
    std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) override { return opened; }

private:
    class Tap : public PassedConnection {
    public:
        Tap(std::unique_ptr<HidConnection> inner, std::string node, HeldBus& owner)
            : PassedConnection(std::move(inner)), node_(std::move(node)), owner_(owner)
        {
        }
        int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
        {
            if (report != nullptr && length > tester::Frame{}.size()) {
                tester::Frame frame{};
                std::copy_n(report + 1, frame.size(), frame.begin());  // after the report ID
                owner_.onRequest(node_, frame);
            }
            return PassedConnection::Write(report, length, timeoutMs);
        }

    private:
        const std::string node_;
        HeldBus& owner_;
    };

    std::optional<TesterHolder> Holder(const std::string& path)
    {
        const std::lock_guard lock(mutex_);
        const auto found = held_.find(path);
        return found == held_.end() ? std::nullopt : std::optional<TesterHolder>(found->second);
    }
    std::mutex mutex_;  // guards held_ (set by the test, read by the bench)
    std::map<std::string, TesterHolder> held_;
};

class BenchTest : public GuiTest {
protected:
    static constexpr unsigned kTesters = 4;
    static constexpr std::uint32_t kFirstSerial = 4711;
    static constexpr std::uint32_t kOldVersion = 100;
    static constexpr std::uint32_t kFileVersion = 150;

    void SetUp() override
    {
        GuiTest::SetUp();
        folder.Write("a.fls", FlashImage(fls, kFileVersion));
        folder.Write("a.bmw", FlashImage(bmw, kFileVersion));
        for (unsigned i = 0; i < kTesters; ++i) {
            testers.push_back(std::make_unique<tester::VirtualTester>());
            tester::Identity& identity = testers.back()->identity();
            identity.serialNumber = kFirstSerial + i;
            testers.back()->SetCatalogFolder(folder.Path().string());
            hid.Attach(*testers.back());
        }
        ASSERT_TRUE(WriteSetting(settingsFile, kPathsSection, kFirmwareFolderKey, folder.Path().string()));
    }

    // The node of tester i on the in-process bus.
    static std::string Node(unsigned i) { return "inprocess:" + std::to_string(i); }

    // Runs the bench window with the script on the window thread; closes it
    // after. Its questions are answered by yes (kept in questions) unless the
    // test asks for the real boxes.
    void RunBench(const std::function<void(wx::BenchWindow&)>& script)
    {
        wx::BenchSetup setup;
        setup.backend = &bus;
        setup.settingsFile = settingsFile;
        setup.panelProgram = "true";
        if (!realBoxes) {
            setup.askYesNo = [this](wxWindow&, const std::string& text) {
                questions.push_back(text);
                return yes;
            };
        }
        wx::BenchWindow bench(nullptr, run, setup);
        bench.CallAfter([&] {
            script(bench);
            bench.Close();
        });
        bench.RunModal();
    }

    // Presses "Alle aktualisieren" as its click would.
    static void PressUpdateAll(wx::BenchWindow& bench)
    {
        wxWindow* button = bench.FindWindow(wx::BenchWindow::UpdateAllId);
        ASSERT_TRUE(button->IsEnabled());
        wxCommandEvent click(wxEVT_BUTTON, wx::BenchWindow::UpdateAllId);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    // Ticks (or unticks) "Automatisch" as a click would.
    static void TickAutomatic(wx::BenchWindow& bench, bool ticked)
    {
        auto* box = static_cast<wxCheckBox*>(bench.FindWindow(wx::BenchWindow::AutomaticId));
        ASSERT_TRUE(box->IsEnabled());
        box->SetValue(ticked);
        wxCommandEvent click(wxEVT_CHECKBOX, wx::BenchWindow::AutomaticId);
        click.SetInt(ticked ? 1 : 0);
        click.SetEventObject(box);
        box->ProcessWindowEvent(click);
    }

    // Pumps until every row shows the column's texts, in row order; else
    // what they showed last.
    static ::testing::AssertionResult ShowsColumn(wx::BenchWindow& bench, std::string BenchRowTexts::*column,
                                                  const std::vector<std::string>& texts)
    {
        std::vector<std::string> shown;
        const bool seen = PumpUntil([&] {
            shown.clear();
            for (const BenchRowTexts& row : bench.Drawn()) {
                shown.push_back(row.*column);
            }
            return shown == texts;
        });
        if (seen) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure() << "the rows showed";
        for (const std::string& text : shown) {
            failure << " '" << text << "'";
        }
        return failure;
    }

    ImageFolder folder;
    const Bytes fls = PatternPayload(2000, 9);
    const Bytes bmw = PatternPayload(3000, 7);
    std::vector<std::unique_ptr<tester::VirtualTester>> testers;
    tester::InProcessHid hid{tester::InProcessHid::Claims::OnePerTester};
    HeldBus bus{hid};
    bool yes = true;  // the answer to the window's questions (kept in questions)
};

} // namespace tolvane::testing
