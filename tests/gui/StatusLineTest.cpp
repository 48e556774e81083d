// The status line says what the program is doing and what it did: the module
// an update pass is sending and the pass's result, where a log or a report
// went, that no viewer could be started, and who holds a tester that is in
// use elsewhere; the connection text comes back after a while. The boxes of
// a log job that could not write its file name the file and the reason.

#include <wx/utils.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/wx/DialogTemplate.h"
#include "device/Commands.h"
#include "tester/demo/DemoFolder.h"
#include "tests/gui/ProductPanel.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;
namespace id = wx::id;
using wx::CTolvaneDlg;

constexpr const char* kConnected = "Verbindung hergestellt";
constexpr auto kShortNotice = 300ms;

// Every text the status line showed, in the order first seen.
class StatusTexts {
public:
    void See(CTolvaneDlg& dlg)
    {
        const std::string text = Shown(dlg, id::Status);
        if (seen_.insert(text).second) {
            order_.push_back(text);
        }
    }
    bool Saw(const std::string& text) const { return seen_.count(text) == 1; }
    bool SawStarting(const std::string& start) const
    {
        for (const std::string& text : order_) {
            if (text.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& text : order_) {
            all += "[" + text + "] ";
        }
        return all;
    }

private:
    std::set<std::string> seen_;
    std::vector<std::string> order_;
};

class StatusLine : public TesterPanel {
protected:
    // Pumps until done, noting every status text meanwhile.
    bool Watch(CTolvaneDlg& dlg, const std::function<bool()>& done)
    {
        return PumpUntil([&] {
            texts.See(dlg);
            return done();
        });
    }
    StatusTexts texts;
};

struct UpdateCase {
    const char* name;
    bool unplugMidway;
    const char* result;
};

class StatusLineThroughAnUpdate : public StatusLine, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(StatusLineThroughAnUpdate, NamesTheModuleThenTheResult)
{
    const UpdateCase& c = GetParam();
    TempFolder firmware;
    firmware.Write("demo.fls", FlashImage(PatternPayload(600, 3), 150));
    tester.SetCatalogFolder(firmware.Path().string());
    if (c.unplugMidway) {
        tester.InjectFault(command::FlashData, 2, tester::Fault::Unplug);
    }
    UseFirmwareFolder(firmware.Path());
    wx::DialogSetup setup;
    setup.statusNoticeTime = kShortNotice;
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        StartAutoMode(dlg);
        EXPECT_TRUE(Watch(dlg, [&] { return texts.Saw(c.result); })) << texts.All();
        if (!c.unplugMidway) {
            // The result gives way to the connection text again.
            EXPECT_TRUE(Watch(dlg, [&] { return Shown(dlg, id::Status) == kConnected; })) << texts.All();
        }
    });
    if (!c.unplugMidway) {  // a pass that fails at its second block may never be drawn
        EXPECT_TRUE(texts.Saw("Aktualisiere flash.fls \xE2\x80\xA6")) << texts.All();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StatusLineThroughAnUpdate,
    ::testing::Values(UpdateCase{"Done", false, "1 Modul aktualisiert"},
                      UpdateCase{"TesterLeft", true,
                                 "Update fehlgeschlagen bei FlashData f\xC3\xBCr flash.fls: Tester getrennt "
                                 "(0 Module aktualisiert)"}),
    [](const auto& info) { return std::string(info.param.name); });

// "Lesen Log" and "Druckbericht" say where their file went; a report the
// viewer cannot show says so, with its path.
class StatusLineOfTheLogJobs : public StatusLine, public ::testing::WithParamInterface<bool> {};

TEST_P(StatusLineOfTheLogJobs, SayWhereTheFileWent)
{
    const bool viewerMissing = GetParam();
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoFolder(folder.Path(), folder.Path(), error)) << error;
    run.templateFolders = std::vector<fs::path>{folder.Path()};
    tester.SetLog(demo::DemoTesterLog());
    UseFirmwareFolder(folder.Path());
    const std::string logPath = (folder.Path() / "day.log").string();
    const std::string reportPath = (folder.Path() / "Druckbericht00.txt").string();
    wx::DialogSetup setup;
    setup.statusNoticeTime = 60s;  // each text stays until the next replaces it
    setup.chooseLogFile = [&](wxWindow&, const std::string&) { return logPath; };
    if (viewerMissing) {
        setup.viewerProgram = (folder.Path() / "no-such-viewer").string();
    }
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::ReadLog); }));
        Press(dlg, id::ReadLog);
        EXPECT_TRUE(Watch(dlg, [&] { return texts.Saw("Log gespeichert: " + logPath); })) << texts.All();

        tester.SetLog(demo::DemoTesterLog());
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::Report); }));
        Press(dlg, id::Report);
        const std::string said = viewerMissing
                                     ? "Kein Anzeigeprogramm gestartet f\xC3\xBCr " + reportPath + " (" +
                                           (folder.Path() / "no-such-viewer").string() + ": No such file or directory)"
                                     : "Druckbericht gespeichert: " + reportPath;
        EXPECT_TRUE(Watch(dlg, [&] { return texts.Saw(said); })) << texts.All();
    });
    EXPECT_TRUE(fs::exists(reportPath));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

INSTANTIATE_TEST_SUITE_P(Viewer, StatusLineOfTheLogJobs, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Missing" : "Started"); });

// The boxes of a log job that could not write its file: the text the
// technician knows, then the path and the system's reason.
TEST_F(StatusLine, FileBoxesNameThePathAndTheReason)
{
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoFolder(folder.Path(), folder.Path(), error)) << error;
    run.templateFolders = std::vector<fs::path>{folder.Path()};
    tester.SetLog(demo::DemoTesterLog());
    const fs::path missing = folder.Path() / "gone";
    const std::string logPath = (missing / "day.log").string();
    UseFirmwareFolder(missing);
    wx::DialogSetup setup;
    setup.chooseLogFile = [&](wxWindow&, const std::string&) { return logPath; };
    RunDialog(setup, [&](CTolvaneDlg& dlg) {
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::ReadLog); }));
        Press(dlg, id::ReadLog);
        ASSERT_TRUE(PumpUntil([&] { return messages.size() == 1; }));
        ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, id::Report); }));
        Press(dlg, id::Report);
        ASSERT_TRUE(PumpUntil([&] { return messages.size() == 2; }));
    });
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Can't open file *.log|*.bin\n" + logPath + ": No such file or directory");
    EXPECT_EQ(messages[1], "Can't open Druckbericht - file\n" + missing.string() + ": No such file or directory");
}

// A tester another program holds shows as in use, with its holder, until it
// is let go.
TEST_F(StatusLine, NamesTheHolderOfATesterInUseElsewhere)
{
    tap.HoldElsewhere(TesterHolder{4242, "tolvane-cli"});
    RunDialog({}, [&](CTolvaneDlg& dlg) {
        EXPECT_TRUE(Watch(dlg, [&] { return Shown(dlg, id::Status) == "In Benutzung: tolvane-cli, pid 4242"; }))
            << texts.All();
        EXPECT_EQ(Shown(dlg, id::Serial), "Unbekannt");
        tap.HoldElsewhere(std::nullopt);
        EXPECT_TRUE(Watch(dlg, [&] { return Shown(dlg, id::Status) == kConnected; })) << texts.All();
    });
}

} // namespace
} // namespace tolvane::testing
