#pragma once
// The bench window on an in-process bus of four virtual testers (serials 4711
// to 4714, a claim each, as real nodes have), each installing from a firmware
// folder with a flash.fls and a flash.bmw image that the window's settings
// name. A tester can be shown as held by another program (HoldElsewhere), as
// a panel opened for its row holds it.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/wx/BenchWindow.h"
#include "service/Settings.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/gui/GuiHarness.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/WrappedHid.h"

namespace tolvane::testing {

// A bus on which another program may hold single testers: not claimed, their
// holder named.
class HeldBus : public WrappedHid {
public:
    using WrappedHid::WrappedHid;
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

    // Runs the bench window with the script on the window thread; closes it after.
    void RunBench(const std::function<void(wx::BenchWindow&)>& script)
    {
        wx::BenchSetup setup;
        setup.backend = &bus;
        setup.settingsFile = settingsFile;
        setup.panelProgram = "true";
        setup.askYesNo = [this](wxWindow&, const std::string& text) {
            questions.push_back(text);
            return yes;
        };
        wx::BenchWindow bench(nullptr, run, setup);
        bench.CallAfter([&] {
            script(bench);
            bench.Close();
        });
        bench.RunModal();
    }

    // Pumps until the rows as drawn show what expected() wants.
    static bool Shows(wx::BenchWindow& bench, const std::function<bool(const std::vector<BenchRowTexts>&)>& expected)
    {
        return PumpUntil([&] { return expected(bench.Drawn()); });
    }

    // Pumps until every row shows the column's texts, in row order.
    static bool ShowsColumn(wx::BenchWindow& bench, std::string BenchRowTexts::*column,
                            const std::vector<std::string>& texts)
    {
        return Shows(bench, [&](const std::vector<BenchRowTexts>& rows) {
            std::vector<std::string> shown;
            for (const BenchRowTexts& row : rows) {
                shown.push_back(row.*column);
            }
            return shown == texts;
        });
    }

    ImageFolder folder;
    const Bytes fls = PatternPayload(2000, 9);
    const Bytes bmw = PatternPayload(3000, 7);
    std::vector<std::unique_ptr<tester::VirtualTester>> testers;
    tester::InProcessHid hid{tester::InProcessHid::Claims::OnePerTester};
    HeldBus bus{hid};
    bool yes = true;  // the answer to the window's questions
};

} // namespace tolvane::testing
