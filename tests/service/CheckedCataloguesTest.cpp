// Catalogues checked before the C library's loader or the window's gets
// them: the build's own catalogue passes, and each way a file can be cut,
// planted or forged is turned away with its reason; the names the C library
// looks under for a locale; the locale names the environment asks for.

#include "service/CheckedCatalogues.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/CatalogueCheck.h"
#include "service/MessageCatalogues.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BuildCatalogue()
{
    std::ifstream file(std::string(TOLVANE_TEST_CATALOGUE_DIR) + "/de/LC_MESSAGES/tolvane.mo", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::uint32_t WordAt(const Bytes& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof(word));  // msgfmt writes the machine's order
    return word;
}

void PutWord(Bytes& bytes, std::size_t at, std::uint32_t word) { std::memcpy(bytes.data() + at, &word, sizeof(word)); }

// The same catalogue in the other byte order.
Bytes Swapped(Bytes bytes)
{
    const std::size_t tablesEnd = WordAt(bytes, 24) + 4 * std::size_t{WordAt(bytes, 20)};
    const auto swap = [&bytes](std::size_t at) { PutWord(bytes, at, __builtin_bswap32(WordAt(bytes, at))); };
    const std::uint32_t count = WordAt(bytes, 8);
    const std::uint32_t originals = WordAt(bytes, 12);
    const std::uint32_t translations = WordAt(bytes, 16);
    const std::uint32_t hash = WordAt(bytes, 24);
    const std::uint32_t hashSize = WordAt(bytes, 20);
    for (std::size_t i = 0; i < 2 * count; ++i) {
        swap(originals + 4 * i);
        swap(translations + 4 * i);
    }
    for (std::size_t i = 0; i < hashSize; ++i) {
        swap(hash + 4 * i);
    }
    for (std::size_t at = 0; at < 28; at += 4) {
        swap(at);
    }
    EXPECT_LE(tablesEnd, bytes.size());
    return bytes;
}

TEST(CatalogueProblem, TheBuildsCatalogueAndEachForgery)
{
    const Bytes sound = BuildCatalogue();
    ASSERT_GT(sound.size(), 1000u) << "the build's catalogue is missing";
    ASSERT_EQ(CatalogueProblem(sound), "");
    const std::uint32_t originals = WordAt(sound, 12);
    const std::uint32_t translations = WordAt(sound, 16);
    const std::uint32_t hash = WordAt(sound, 24);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> forge;
        std::string problem;
    } const cases[] = {
        {"as msgfmt wrote it", [](Bytes&) {}, ""},
        {"in the other byte order", [](Bytes& b) { b = Swapped(b); }, ""},
        {"cut to 100 bytes", [](Bytes& b) { b.resize(100); }, "its table of original strings lies outside the file"},
        {"cut in the header", [](Bytes& b) { b.resize(20); }, "cut short: 20 bytes"},
        {"empty", [](Bytes& b) { b.clear(); }, "cut short: 0 bytes"},
        {"cut in the last string", [](Bytes& b) { b.resize(b.size() - 3); },
         "one of its translations lies outside the file"},
        {"not a catalogue", [](Bytes& b) { b[0] ^= 0xff; }, "not a message catalogue"},
        {"a later revision", [](Bytes& b) { PutWord(b, 4, 0x20000); },
         "a revision the C library does not read (131072)"},
        {"revision 0.1 with system-dependent strings", [](Bytes& b) { PutWord(b, 4, 1); PutWord(b, 36, 1); },
         "system-dependent strings, which no catalogue of this program has"},
        {"a string's offset past the end", [=](Bytes& b) { PutWord(b, originals + 4, 0xfffffff0); },
         "one of its original strings lies outside the file"},
        {"a translation's length past the end", [=](Bytes& b) { PutWord(b, translations + 8, 0x7fffffff); },
         "one of its translations lies outside the file"},
        {"a string without its NUL", [=](Bytes& b) { b[WordAt(b, originals + 12) + WordAt(b, originals + 8)] = 'x'; },
         "one of its original strings lies outside the file"},
        {"more strings than the tables hold", [](Bytes& b) { PutWord(b, 8, 0x40000000); },
         "its table of original strings lies outside the file"},
        {"the hash table past the end", [](Bytes& b) { PutWord(b, 20, 0x3fffffff); },
         "its hash table lies outside the file"},
        {"a hash entry naming no string", [=](Bytes& b) {
             for (std::size_t at = hash;; at += 4) {
                 if (WordAt(b, at) != 0) {
                     PutWord(b, at, WordAt(b, 8) + 1);
                     break;
                 }
             }
         },
         "its hash table names a string it does not have"},
        {"larger than the bound", [](Bytes& b) { b.resize(kMaxCatalogueBytes + 1); }, "larger than 4194304 bytes"},
    };
    for (const Case& c : cases) {
        Bytes bytes = sound;
        c.forge(bytes);
        EXPECT_EQ(CatalogueProblem(bytes), c.problem) << c.what;
    }
}

TEST(ReadCatalogueFile, OnlyASoundRegularFileIsReadAndNothingBlocks)
{
    testing::TempFolder folder;
    const Bytes sound = BuildCatalogue();
    const std::filesystem::path file = folder.Write("sound.mo", sound);
    Bytes cut(sound.begin(), sound.begin() + 100);
    folder.Write("cut.mo", cut);
    ASSERT_EQ(mkfifo(folder.File("fifo.mo").c_str(), 0600), 0);
    std::filesystem::create_symlink(file, folder.Path() / "link.mo");
    std::filesystem::create_directory(folder.Path() / "folder.mo");
    std::filesystem::create_symlink("/dev/zero", folder.Path() / "device.mo");
    {
        std::ofstream large(folder.File("large.mo"), std::ios::binary);
        large.seekp(static_cast<std::streamoff>(kMaxCatalogueBytes));
        large.put('\0');
    }
    struct Case {
        const char* name;
        bool present;
        std::string problem;
    } const cases[] = {
        {"sound.mo", true, ""},
        {"cut.mo", true, "its table of original strings lies outside the file"},
        {"fifo.mo", true, "not a regular file"},  // the open does not wait for a writer
        {"link.mo", true, "a symbolic link"},
        {"device.mo", true, "a symbolic link"},
        {"folder.mo", true, "not a regular file"},
        {"large.mo", true, "larger than 4194304 bytes"},
        {"absent.mo", false, ""},
    };
    for (const Case& c : cases) {
        const CatalogueFile read = ReadCatalogueFile(folder.Path() / c.name);
        EXPECT_EQ(read.present, c.present) << c.name;
        EXPECT_EQ(read.problem, c.problem) << c.name;
        EXPECT_EQ(read.bytes, c.problem.empty() && c.present ? sound : Bytes{}) << c.name;
    }
}

TEST(LocaleNameVariants, TheNamesTheCLibraryLooksUnder)
{
    struct Case {
        const char* name;
        std::vector<std::string> variants;
    } const cases[] = {
        {"de", {"de"}},
        {"de_DE", {"de_DE", "de"}},
        {"de_DE.UTF-8", {"de_DE", "de_DE.UTF-8", "de_DE.utf8", "de", "de.UTF-8", "de.utf8"}},
        {"de_DE.8859-1@euro",
         {"de_DE@euro", "de_DE.8859-1@euro", "de_DE.iso88591@euro", "de@euro", "de.8859-1@euro", "de.iso88591@euro",
          "de_DE", "de_DE.8859-1", "de_DE.iso88591", "de", "de.8859-1", "de.iso88591"}},
        {"..", {}},
        {"../x", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocaleNameVariants(c.name), c.variants) << c.name;
    }
}

TEST(AskedLocaleNames, LanguageThenTheLocaleUnlessItIsPlain)
{
    EXPECT_EQ(AskedLocaleNames("de_DE.UTF-8", nullptr), std::vector<std::string>{"de_DE.UTF-8"});
    EXPECT_EQ(AskedLocaleNames("de_DE.UTF-8", "fr::en_GB"), (std::vector<std::string>{"fr", "en_GB", "de_DE.UTF-8"}));
    EXPECT_TRUE(AskedLocaleNames("C", "de").empty());
    EXPECT_TRUE(AskedLocaleNames("POSIX", "de").empty());
}

TEST(FirstBadCatalogue, NamesTheFileEscapedAndWhy)
{
    testing::TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "de" / "LC_MESSAGES");
    std::filesystem::create_directories(folder.Path() / "de_DE.utf8" / "LC_MESSAGES");
    folder.Write("de/LC_MESSAGES/tolvane.mo", BuildCatalogue());
    EXPECT_EQ(FirstBadCatalogue(folder.Path(), {"de_DE.UTF-8"}, "tolvane"), "");
    folder.Write("de_DE.utf8/LC_MESSAGES/tolvane.mo", std::string_view("too short"));
    EXPECT_EQ(FirstBadCatalogue(folder.Path(), {"de_DE.UTF-8"}, "tolvane"),
              "the message catalogue '" + (folder.Path() / "de_DE.utf8/LC_MESSAGES/tolvane.mo").string() +
                  "' is skipped: cut short: 9 bytes");
    // A language from the environment with an escape sequence in its name.
    const std::string hostile = "x\x1b]0;owned\x07";
    std::filesystem::create_directories(folder.Path() / hostile / "LC_MESSAGES");
    folder.Write(hostile + "/LC_MESSAGES/tolvane.mo", std::string_view("too short"));
    const std::string said = FirstBadCatalogue(folder.Path(), {hostile}, "tolvane");
    EXPECT_NE(said.find("is skipped: cut short: 9 bytes"), std::string::npos) << said;
    EXPECT_EQ(said.find_first_of("\x1b\x07"), std::string::npos) << said;
}

} // namespace
} // namespace tolvane
