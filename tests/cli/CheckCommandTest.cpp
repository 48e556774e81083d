// "check": the folder's verdicts as text and JSON, the exit status, and that
// no tester is looked for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "device/HidBackend.h"
#include "tests/support/ImageFiles.h"

namespace tolvane::cli {
namespace {

using testing::Bytes;
using testing::FlashImage;
using testing::PatternPayload;

// Counts every attempt to find or open a tester.
class CountingBackend : public HidBackend {
public:
    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t, std::uint16_t) override
    {
        ++calls;
        return {};
    }
    std::unique_ptr<HidConnection> Open(const std::string&, int*) override
    {
        ++calls;
        return nullptr;
    }
    int calls = 0;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One run of the command: the state of the folder, the arguments, the expected exit status and
// pieces of the expected output. An empty out list leaves standard output unchecked, as for the
// usage errors.
struct Case {
    const char* name;
    std::vector<std::string> arguments;  // "FOLDER" stands for the folder
    bool damaged;                        // a damaged a.fls beside the valid b.fls
    int exit;
    std::vector<std::string> out;  // parts of standard output
};

TEST(CheckCommand, ReportsVerdictsAndExitsByThem)
{
    const Case cases[] = {
        {"valid, folder from the current directory", {"check"}, false, kExitDone,
         {"flash.fls (*.fls): b.fls, 58 bytes, valid; version 1.20\n",
          "bootloader (*.boo, HW below 6): no file\n", "bootloader (*.bos, HW 6 and later): no file\n",
          "program (*.nos, HW 6 and later): t.nos, 80 bytes, valid; OBDII 1.31, BMW Unbekannt, VAG 1.05\n",
          "Matching no slot: notes.txt\n", "check: every file the scan would take is valid\n"}},
        {"damaged shadows valid", {"--folder", "FOLDER", "check"}, true, kExitFailed,
         {"flash.fls (*.fls): a.fls, 58 bytes, checksum fails\n"
          "    not taken: b.fls, 58 bytes, valid; version 1.20 -- shadowed by a.fls\n",
          "check: 1 file the scan would take is not valid: a.fls (checksum fails, shadows a valid file)\n"}},
        {"JSON, valid", {"check", "--json"}, false, kExitDone,
         {R"({"format_version":1,"folder":")", R"(","passes":true,"error":null,"slots":[{"slot":0,"name":"bootloader",)"
                           R"("kind":"bootloader","pattern":"*.boo","hw_revisions":[0,5],"file":null,)"
                           R"("not_taken":[],"shadows_valid":false},)",
          R"({"slot":2,"name":"flash.fls","kind":"flash module","pattern":"*.fls","hw_revisions":[0,255],)"
          R"("file":{"name":"b.fls","size":58,"verdict":"valid","reason":null,)"
          R"("versions":[{"name":"flash.fls","version":120,"text":"1.20"}]},"not_taken":[],)"
          R"("shadows_valid":false})",
          R"("unmatched":["notes.txt"],"skipped":[]})"
          "\n"}},
        {"JSON, damaged", {"check", "--json", "--folder", "FOLDER"}, true, kExitFailed,
         {R"("passes":false,)",
          R"("file":{"name":"a.fls","size":58,"verdict":"checksum_fails","reason":null,"versions":[]},)"
          R"("not_taken":[{"name":"b.fls","size":58,"verdict":"valid","reason":null,)"
          R"("versions":[{"name":"flash.fls","version":120,"text":"1.20"}],"shadowed_by":"a.fls"}],)"
          R"("shadows_valid":true})"}},
        {"no such folder", {"check", "--folder", "FOLDER/absent"}, false, kExitFailed,
         {"check: the folder '", "/absent' cannot be read: No such file or directory\n"}},
        {"an operand", {"check", "extra"}, false, kExitUsage, {}},
        {"another command's option", {"check", "--open"}, false, kExitUsage, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ImageFolder folder;
        folder.Write("b.fls", FlashImage(PatternPayload(50, 1), 120));
        folder.Write("t.nos", testing::ProgramImage(PatternPayload(60, 2), {131, 0, 105}));
        folder.Write("notes.txt", Bytes(3, 'x'));
        if (c.damaged) {
            folder.Write("a.fls", testing::WithBadChecksum(FlashImage(PatternPayload(50, 3), 121)));
        }
        std::vector<std::string> arguments;
        for (const std::string& word : c.arguments) {
            arguments.push_back(word.rfind("FOLDER", 0) == 0 ? folder.Path().string() + word.substr(6) : word);
        }
        CountingBackend backend;
        std::string out;
        std::string err;
        CliSystem system;
        system.backend = &backend;
        system.settingsFile = folder.Path() / "no-settings.INI";
        system.currentFolder = folder.Path().string();
        system.out = [&out](std::string_view text) { out += text; };
        system.err = [&err](std::string_view text) { err += text; };

        EXPECT_EQ(RunCli(arguments, system), c.exit) << out << err;
        for (const std::string& part : c.out) {
            EXPECT_TRUE(Contains(out, part)) << "missing: " << part << "\nin:\n" << out;
        }
        EXPECT_EQ(backend.calls, 0) << "no tester is looked for";
        EXPECT_EQ(err.empty(), c.exit != kExitUsage) << err;
    }
}

// A file name may hold line ends, escape sequences and bytes that are not
// UTF-8: the text shows them escaped (no forged line), the JSON keeps them
// recoverable (\udcNN for a byte that is not UTF-8).
TEST(CheckCommand, NamesFromTheFolderArePrintedEscaped)
{
    testing::ImageFolder folder;
    // The name ends in .bmw, so the whole of it matches *.bmw. Printed raw, its middle part would
    // stand as a line of its own and look like a verdict on flash.frd.
    const std::string forged = "x\nflash.frd (*.frd): forged.frd, 1 bytes, valid; version 9.99\n.bmw";
    folder.Write(forged, FlashImage(PatternPayload(50, 1), 120));
    // A lone 0xFC byte is not valid UTF-8, and 0x1b begins a terminal escape sequence.
    folder.Write("notes\x1b[2J\xFC.txt", Bytes(3, 'x'));
    CliSystem system;
    CountingBackend backend;
    system.backend = &backend;
    system.settingsFile = folder.Path() / "no-settings.INI";
    system.currentFolder = folder.Path().string();
    std::string out;
    system.out = [&out](std::string_view text) { out += text; };
    system.err = [](std::string_view) {};

    EXPECT_EQ(RunCli({"check"}, system), kExitDone);
    // The doubled backslashes expect a literal backslash and n in the output, not a line end.
    EXPECT_TRUE(Contains(out, "flash.bmw (*.bmw): x\\nflash.frd (*.frd): forged.frd, 1 bytes, valid; version "
                              "9.99\\n.bmw, 58 bytes, valid; version 1.20\n"))
        << out;
    EXPECT_FALSE(Contains(out, "\nflash.frd (*.frd): forged")) << "no line of its own";
    EXPECT_TRUE(Contains(out, "Matching no slot: notes\\x1b[2J\\xfc.txt\n\n")) << out;

    // The callback appends, so text from the first run would otherwise still be there to match.
    out.clear();
    EXPECT_EQ(RunCli({"check", "--json"}, system), kExitDone);
    EXPECT_TRUE(Contains(out, R"("name":"x\nflash.frd (*.frd): forged.frd, 1 bytes, valid; version 9.99\n.bmw")"))
        << out;
    // In JSON the byte 0xFC becomes U+DC00 + 0xFC = U+DCFC, a lone surrogate from which a reader
    // can get the byte back.
    EXPECT_TRUE(Contains(out, R"("unmatched":["notes\u001b[2J\udcfc.txt"])")) << out;
}

} // namespace
} // namespace tolvane::cli
