// The window in the technician's language: under an English and a German
// catalogue the panel's labels, its texts from the worker (the connection,
// "Unbekannt"), its tooltips and the close question are all of one language,
// read from the build's catalogues through the window's own loader.

#include <wx/control.h>

#include <locale.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/wx/CloseQuestion.h"
#include "app/wx/DialogTemplate.h"
#include "app/wx/TextConversion.h"
#include "app/wx/WindowTranslations.h"
#include "tests/gui/ProductPanel.h"

namespace tolvane::testing {
namespace {

namespace id = wx::id;

struct LanguageCase {
    const char* language;
    const char* readLog;
    const char* report;
    const char* autoMode;
    const char* update;
    const char* connected;
    const char* unknown;
    const char* closeQuestion;          // its first line, for a log download
    std::vector<std::string> foreign;   // words of the other language that must not show
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.language; }

class WindowLanguage : public TesterPanel, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override
    {
        TesterPanel::SetUp();
        language = wx::UseWindowTranslations(TOLVANE_TEST_CATALOGUE_DIR, {"xx", GetParam().language});
    }
    void TearDown() override
    {
        wx::DropWindowTranslations();
        TesterPanel::TearDown();
    }
    std::string language;
};

// Every label and tooltip the panel shows.
std::string EverythingShown(wx::CTolvaneDlg& dlg)
{
    std::string all;
    for (wxWindow* child : dlg.GetChildren()) {
        if (auto* control = dynamic_cast<wxControl*>(child)) {
            all += "[" + wx::FromWx(control->GetLabelText()) + "]";
        }
        all += "(" + wx::FromWx(child->GetToolTipText()) + ")";
    }
    return all;
}

TEST_P(WindowLanguage, ThePanelShowsOneLanguage)
{
    const LanguageCase& c = GetParam();
    ASSERT_EQ(language, c.language) << "the first language with a catalogue";
    RunDialog({}, [&](wx::CTolvaneDlg& dlg) {
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::Status) == c.connected; })) << Shown(dlg, id::Status);
        EXPECT_TRUE(PumpUntil([&] { return Shown(dlg, id::FlashFile) == c.unknown; })) << Shown(dlg, id::FlashFile);
        EXPECT_EQ(Shown(dlg, id::ReadLog), c.readLog);
        EXPECT_EQ(Shown(dlg, id::Report), c.report);
        EXPECT_EQ(Shown(dlg, id::AutoMode), c.autoMode);
        EXPECT_EQ(Shown(dlg, id::Update), c.update);
        const std::string all = EverythingShown(dlg);
        for (const std::string& word : c.foreign) {
            EXPECT_EQ(all.find(word), std::string::npos) << word << " in " << all;
        }
        // Each mnemonic reaches one control, in this language too.
        std::string letters;
        for (wxWindow* child : dlg.GetChildren()) {
            const std::string label = wx::FromWx(child->GetLabel());
            const std::size_t mark = label.find('&');
            if (mark != std::string::npos && mark + 1 < label.size()) {
                const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(label[mark + 1])));
                EXPECT_EQ(letters.find(letter), std::string::npos) << label << ": '" << letter << "' taken";
                letters += letter;
            }
        }
        EXPECT_GE(letters.size(), 6u) << "the mnemonics of the buttons and check boxes";
        // What the member exchange takes back is the text as written.
        dlg.ExchangeMembers(true);
        EXPECT_EQ(dlg.Text(&PanelValues::m_FlashFileText), "Unbekannt");
    });
    wx::JobActivity download;
    download.logJob = LogJobKind::Download;
    const std::optional<wx::CloseQuestion> question = wx::CloseQuestionFor(download, {});
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text.substr(0, question->text.find('\n')), c.closeQuestion);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WindowLanguage,
    ::testing::Values(
        LanguageCase{"en", "Read log", "Report", "Auto mode", "Update:", "Connected", "Unknown",
                     "The tester's log is being read.",
                     {"Lesen", "Druckbericht", "Verbindung", "Aktuell", "Verf\xC3\xBCgbar", "Fortschritt", "Ordner",
                      "Suche", "Unbekannt", "Verlauf", "aktualisieren"}},
        LanguageCase{"de", "Lesen Log", "Druckbericht", "Automatik", "Erneuern:", "Verbindung hergestellt",
                     "Unbekannt", "Der Log des Testers wird gerade gelesen.",
                     {"Auto mode", "Update:", "Scanner Information", "Log Service", "Not defined", "Wait device",
                      "Unknown", "Connected"}}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.language); });

// A job's box: its message translated, the file's path as it stands, the
// system's reason in the locale's words.
TEST(WindowMessages, TranslateTheMessageAndTheReasonButNotThePath)
{
    const std::string before = setlocale(LC_MESSAGES, nullptr);
    if (setlocale(LC_MESSAGES, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup.sh generates it)";
    }
    ASSERT_EQ(wx::UseWindowTranslations(TOLVANE_TEST_CATALOGUE_DIR, {"de"}), "de");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"LOG too large", "Log zu gro\xC3\x9F"},
        {"Can't write file /tmp/Can't write file .log\n/tmp/Can't write file .log: No space left on device",
         "Datei kann nicht geschrieben werden: /tmp/Can't write file .log\n/tmp/Can't write file .log: "
         "Auf dem Ger\xC3\xA4t ist kein Speicherplatz mehr verf\xC3\xBCgbar"},
        {"Can't open file *.log|*.bin\n/srv/a: b.log: reason unknown",
         "Datei *.log|*.bin kann nicht ge\xC3\xB6" "ffnet werden\n/srv/a: b.log: Grund unbekannt"},
        {"a text of no catalogue\n/srv/x", "a text of no catalogue\n/srv/x"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(wx::FromWx(wx::ShownMessage(text)), shown) << text;
    }
    wx::DropWindowTranslations();
    setlocale(LC_MESSAGES, before.c_str());
}

} // namespace
} // namespace tolvane::testing
