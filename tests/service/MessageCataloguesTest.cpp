// Which catalogues the programs read and in which language: the folder a
// build, a test or an installed program finds, the languages the environment
// asks for as gettext chooses them, and the build's catalogues read through
// the C library under a German and an English locale.

#include "service/MessageCatalogues.h"

#include <gtest/gtest.h>

#include <libintl.h>
#include <locale.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/DisplayFormat.h"
#include "common/Translatable.h"
#include "status/ConnectionPoll.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

TEST(MessageLanguages, FollowGettextsChoice)
{
    struct Case {
        const char* locale;
        const char* language;  // LANGUAGE, nullptr when not set
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"C", nullptr, {}},
        {"POSIX", "de", {}},  // the C locale ignores LANGUAGE
        {"C.UTF-8", "de:en", {"de", "en"}},  // as the C library: only C and POSIX ignore LANGUAGE
        {"de_DE.UTF-8", nullptr, {"de_DE"}},
        {"en_US.UTF-8", "", {"en_US"}},
        {"en_US.UTF-8", "de_AT:de", {"de_AT", "de", "en_US"}},
        {"de_DE.UTF-8@euro", "de_DE:fr::de_DE", {"de_DE", "fr"}},  // each once, empty entries skipped
        {"de_DE.UTF-8", "C", {"de_DE"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageLanguages(c.locale, c.language), c.expected)
            << c.locale << " LANGUAGE=" << (c.language ? c.language : "(unset)");
    }
}

TEST(CatalogueFolder, TheVariableThenBesideABuildsProgramThenTheInstalledPlace)
{
    testing::TempFolder build;
    const std::string program = build.Path().string() + "/cli/";
    std::filesystem::create_directories(program + "locale");

    EXPECT_EQ(CatalogueFolder(program, "/srv/catalogues"), "/srv/catalogues");
    EXPECT_EQ(CatalogueFolder(program, nullptr), program + "locale");
    EXPECT_EQ(CatalogueFolder(program, ""), program + "locale") << "an empty variable is not set";
    EXPECT_EQ(CatalogueFolder(build.Path().string() + "/bin/", nullptr), build.Path().string() + "/share/locale")
        << "no locale/ beside: the install's place (a staged install)";
    // An installed program never reads a locale/ folder beside it.
    EXPECT_EQ(CatalogueFolder("/usr/bin/", nullptr), "/usr/share/locale");
    EXPECT_EQ(CatalogueFolder("/usr/local/bin/", nullptr), "/usr/local/share/locale");
}

// The build's own catalogues through the C library, as tolvane-cli reads them.
class BuildCatalogues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A developer's LANGUAGE would choose the language instead.
        if (const char* languages = std::getenv("LANGUAGE")) {
            languages_ = languages;
            unsetenv("LANGUAGE");
        }
        before_ = setlocale(LC_MESSAGES, nullptr);
        bindtextdomain(kTextDomain, TOLVANE_TEST_CATALOGUE_DIR);
        bind_textdomain_codeset(kTextDomain, "UTF-8");
    }
    void TearDown() override
    {
        setlocale(LC_MESSAGES, before_.c_str());
        if (languages_) {
            setenv("LANGUAGE", languages_->c_str(), 1);
        }
    }

    void UseLocale(const char* name)
    {
        if (setlocale(LC_MESSAGES, name) == nullptr) {
            GTEST_SKIP() << "no " << name << " locale (scripts/setup.sh generates it)";
        }
    }

private:
    std::string before_;
    std::optional<std::string> languages_;
};

TEST_F(BuildCatalogues, TheCLocaleShowsTheTextsAsWritten)
{
    UseLocale("C");
    EXPECT_STREQ(Tr("no command given"), "no command given");
    EXPECT_EQ(Translated(std::string(kNotConnectedText) + "..."), "Nicht verbunden...");
}

TEST_F(BuildCatalogues, EachLocaleShowsOneLanguage)
{
    struct Case {
        const char* locale;
        const char* text;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"en_US.UTF-8", kConnectedText, "Connected"},
        {"en_US.UTF-8", kUnknownText, "Unknown"},
        {"en_US.UTF-8", "Nicht verbunden.....", "Not connected....."},  // the poll's counting dots kept
        {"en_US.UTF-8", "no command given", "no command given"},
        {"de_DE.UTF-8", "no command given", "kein Befehl angegeben"},
        {"de_DE.UTF-8", kConnectedText, "Verbindung hergestellt"},
        {"de_DE.UTF-8", "1.31", "1.31"},  // data no catalogue holds
    };
    for (const Case& c : cases) {
        UseLocale(c.locale);
        EXPECT_EQ(Translated(std::string(c.text)), c.shown) << c.locale << ": " << c.text;
    }
    UseLocale("de_DE.UTF-8");
    EXPECT_EQ(FillIn(Tr("unknown option '{1}'"), {"--bogus"}), "unbekannte Option '--bogus'");
    EXPECT_STREQ(TrPlural("history: {1} line is not a record; skipped", "history: {1} lines are not records; skipped", 2),
                 "history: {1} Zeilen sind keine Datensätze; übersprungen");  // the command keeps its name
    // In UTF-8 whatever the character set of the locale (the command line's is C).
    EXPECT_EQ(TranslatedSystemReason("No space left on device"),
              "Auf dem Ger\xC3\xA4t ist kein Speicherplatz mehr verf\xC3\xBCgbar");
}

} // namespace
} // namespace tolvane
