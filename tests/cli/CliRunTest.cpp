// tolvane-cli's whole run against the virtual tester on the in-process HID bus:
// the jobs as the window's worker runs them, what is printed, and the exit
// status. The progress watcher runs alongside (these tests also run under
// ThreadSanitizer); worker pauses are recorded, not slept.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "common/JsonWriter.h"
#include "common/Pacing.h"
#include "device/Commands.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/ImageFiles.h"
#include "history/HistoryFile.h"
#include "history/ServiceHistory.h"
#include "tests/support/WrappedHid.h"

namespace tolvane::cli {
namespace {

using testing::Bytes;
using testing::FlashImage;
using testing::ImageFolder;
using testing::PatternPayload;

// Length of what read-log appends after the log's own bytes, so a log of 150 bytes adds 225 to the
// file.
constexpr std::size_t kLogTrailerBytes = 75;
// A requested pause of 100 ms lasts 5 ms here.
constexpr int kPaceDivisor = 20;

// Stream buffer iterators skip no whitespace, so binary content arrives unchanged. A file that
// cannot be opened gives an empty result.
Bytes ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tester.SetCatalogFolder(folder.Path().string());  // a completed transfer installs the file's versions
        hid.Attach(tester);
    }


    int Run(std::vector<std::string> arguments)
    {
        out.clear();
        err.clear();
        CliSystem system;
        system.backend = backend;
        system.settingsFile = folder.Path() / "no-settings.INI";
        system.currentFolder = folder.Path().string();
        system.stdinIsTerminal = stdinIsTerminal;
        system.stderrIsTerminal = stderrIsTerminal;
        system.waitForEnter = [this] {
            ++prompts;
            return enterPressed;
        };
        system.openViewer = [this](const std::string& path) {
            opened.push_back(path);
            return std::string();
        };
        system.out = [this](std::string_view text) { out += text; };
        system.err = [this](std::string_view text) { err += text; };
        system.run.unplugWaitLimit = unplugWaitLimit;
        system.historyFolder = historyFolder;
        signalRaised = 0;
        system.stopSignal = [this] { return signalRaised.load(); };
        // Pauses a twentieth as long: long enough for the progress watcher
        // (sampling every millisecond here) to see the values a pause shows.
        system.run.pacer = [](Milliseconds pause) { std::this_thread::sleep_for(pause / kPaceDivisor); };
        keepRunning.Clear();  // each run is a new process
        system.keepRunning = &keepRunning;
        return RunCli(arguments, system);
    }

    std::string Folder() const { return folder.Path().string(); }

    // The commands the tester received since the last call, whatever kind.
    std::vector<std::uint8_t> TakeCodes()
    {
        // Copies the codes before the transcript is cleared, so the next call starts from an empty
        // list.
        std::vector<std::uint8_t> codes = tester.CommandCodes();
        tester.ClearTranscript();
        return codes;
    }

    // True for an empty list as well: it rules out other commands but does not prove that a query
    // was sent.
    static bool OnlyIdentityQueries(const std::vector<std::uint8_t>& codes)
    {
        return std::all_of(codes.begin(), codes.end(), [](std::uint8_t code) {
            return code == command::ReadHwRevision || code == command::ReadSerialNumber ||
                   code == command::ReadBootloaderVersion || code == command::ReadModuleVersions ||
                   code == command::ReadFlashVersions || code == command::ReadMoreModuleVersions;
        });
    }

    ImageFolder folder;
    tester::VirtualTester tester;
    tester::InProcessHid hid;
    HidBackend* backend = &hid;
    bool stdinIsTerminal = false;
    bool stderrIsTerminal = false;
    bool enterPressed = true;
    Milliseconds unplugWaitLimit{900};  // three looks at the bus
    unsigned prompts = 0;
    std::optional<std::filesystem::path> historyFolder;
    std::atomic<int> signalRaised{0};  // as the signal handler keeps it
    SharedByte keepRunning;            // the run's stop flag, dropped as the signal handler would
    std::vector<std::string> opened;
    std::string out;
    std::string err;
};

// The firmware folder comes from the window's settings file (or --folder):
// outside text, printed with its control characters escaped wherever a line
// names it, so a folder name cannot rewrite the terminal.
TEST_F(CliRunTest, TheFolderIsNamedEscapedInEveryLine)
{
    const std::string name = "fw\x1b]0;pwned\x07";
    const std::string folderText = Folder() + "/" + name;
    folder.Write("no-settings.INI", "[paths]\nFirmFileFolder=" + folderText + "\n");
    const struct {
        bool made;  // the folder exists
        std::vector<std::string> arguments;
        std::string said;  // a line that names it
    } cases[] = {
        {false, {"update"}, "is not a folder"},
        {true, {"-v", "update"}, "step: scanning the firmware folder"},
        {true, {"update"}, "nothing to update"},
        {true, {"update", "--bootloader"}, "update refused: not sent"},
        {true, {"status"}, "Folder:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::filesystem::remove_all(folderText);
        if (c.made) {
            std::filesystem::create_directory(folderText);
        }
        Run(c.arguments);
        const std::string all = out + err;
        EXPECT_TRUE(Contains(all, c.said)) << all;
        EXPECT_TRUE(Contains(all, "fw\\x1b]0;pwned\\x07")) << all;
        EXPECT_FALSE(Contains(all, "\x1b")) << all;
        EXPECT_FALSE(Contains(all, "\x07")) << all;
    }
}

TEST_F(CliRunTest, StatusJsonCarriesTheIdentityAndSendsNothingButQueries)
{
    // All bits set is printed as -1, because the serial number is shown as a signed 32-bit value.
    tester.identity().serialNumber = 0xFFFFFFFF;
    // Index 1 is flash.bmw. The tester holds 100 and the file 101, so the entry must read 1.00
    // against 1.01 and be out of date.
    tester.identity().flashModules[1] = 100;
    folder.Write("a.bmw", FlashImage(PatternPayload(100), 101));

    EXPECT_EQ(Run({"--folder", Folder(), "status", "--json"}), kExitDone) << err;
    EXPECT_TRUE(Contains(out, R"({"format_version":1,"connected":true,"status_text":")")) << out;
    EXPECT_TRUE(Contains(out, R"("folder":)" + JsonString(Folder()) + R"(,"hw_revision":6,"serial":-1,"bootloader":{"name":"BOOTLDR",)"
                              R"("device":250,"file":null,"device_text":"2.50","file_text":"Unbekannt",)"
                              R"("out_of_date":false})"))
        << out;
    EXPECT_TRUE(Contains(out, R"({"name":"flash.bmw","device":100,"file":101,"device_text":"1.00",)"
                              R"("file_text":"1.01","out_of_date":true})"))
        << out;
    // The folder holds a newer flash file at this point, so a status run that also updated would
    // show up here as a transfer command.
    EXPECT_TRUE(OnlyIdentityQueries(TakeCodes()));  // no job ran that was not asked for
}

TEST_F(CliRunTest, StatusShowsEachListEntryAsTheIdentityQueriesProducedIt)
{
    // Below bootloader 1.02 two program words are read, 0 shown as 0.00; the
    // others were not read.
    tester.identity().bootloaderVersion = 101;
    // Two values for the two words that are read. OBDII reports a real 0, and VAG is not read at
    // all; the JSON has to keep them apart as 0 and null.
    tester.identity().programModules = {0, 105};
    EXPECT_EQ(Run({"--folder", Folder(), "status"}), kExitDone) << err;
    EXPECT_TRUE(Contains(out, "\nOBDII        0.00        Unbekannt\nBMW          1.05        Unbekannt\n"
                              "VAG          Unbekannt   Unbekannt\n"))
        << out;

    EXPECT_EQ(Run({"--folder", Folder(), "status", "--json"}), kExitDone) << err;
    EXPECT_TRUE(Contains(out, R"("program_modules":[{"name":"OBDII","device":0,"file":null,"device_text":"0.00",)"))
        << out;
    EXPECT_TRUE(Contains(out, R"({"name":"VAG","device":null,"file":null,"device_text":"Unbekannt",)")) << out;
}

TEST_F(CliRunTest, TheFolderComesFromTheSettingsElseTheCurrentFolder)
{
    // The file's 1.23 is above the tester's 1.00, so the line ends in "older", and the line can
    // appear only if the current folder was scanned.
    folder.Write("a.fls", FlashImage(PatternPayload(10), 123));
    EXPECT_EQ(Run({"status"}), kExitDone);  // no settings file: the current folder
    EXPECT_TRUE(Contains(out, "flash.fls    1.00        1.23        older")) << out;
}

TEST_F(CliRunTest, NoTesterGivesThreeAndStatusStillPrints)
{
    // A bus with nothing attached. The tester of the fixture stays on the other bus and is not
    // seen.
    tester::InProcessHid empty;
    backend = &empty;
    EXPECT_EQ(Run({"status", "--json"}), kExitNoTester);
    EXPECT_TRUE(Contains(out, R"({"format_version":1,"connected":false,"status_text":")")) << out;
    EXPECT_TRUE(Contains(out, R"(,"hw_revision":null,"serial":null,"bootloader":{"name":"BOOTLDR","device":null,)")) << out;
    EXPECT_TRUE(Contains(err, "no tester found")) << err;

    EXPECT_EQ(Run({"read-log", (folder.Path() / "x.log").string()}), kExitNoTester);
    // Without a tester the target file must not even be created, or an empty log would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x.log"));
}

TEST_F(CliRunTest, ATesterThatCannotBeOpenedPointsToTheUdevRule)
{
    tester::InProcessHid locked;
    // The tester is listed on the bus but cannot be opened. The exit status is the same as for no
    // tester, so the message has to carry the difference.
    locked.AttachUnopenable();
    backend = &locked;
    EXPECT_EQ(Run({"status"}), kExitNoTester);
    EXPECT_TRUE(Contains(err, "permission denied")) << err;  // with or without the poll's own hint
    EXPECT_TRUE(Contains(err, "70-tolvane-tester.rules")) << err;
}

TEST_F(CliRunTest, UsageErrorsGiveTwoBeforeAnythingIsOpened)
{
    EXPECT_EQ(Run({"update", "--flash", "xyz"}), kExitUsage);
    EXPECT_TRUE(Contains(err, "unknown flash module 'xyz'")) << err;
    // The module name is checked before the bus is used, so not even an identity query goes out.
    EXPECT_TRUE(tester.CommandCodes().empty());
    EXPECT_EQ(Run({"--help"}), kExitDone);
    EXPECT_TRUE(Contains(out, "read-log FILE")) << out;
}

TEST_F(CliRunTest, AutoUpdateSendsTheOutOfDateFlashModule)
{
    const Bytes payload = PatternPayload(200, 7);
    folder.Write("a.bmw", FlashImage(payload, 101));
    // Version 100 equals the tester's, so this file must not be sent. The exact comparison of out
    // below proves it, since a second line would break it.
    folder.Write("a.fls", FlashImage(PatternPayload(30), 100));  // as new as the tester's

    EXPECT_EQ(Run({"--folder", Folder(), "update"}), kExitDone) << err;
    EXPECT_EQ(out, "flash.bmw: sent; tester now 1.01, was 1.00\n");
    EXPECT_EQ(tester.Received(tester::Target::Flash, 1), payload);
    EXPECT_EQ(tester.CompletedTransfers(tester::Target::Flash), 1u);
    EXPECT_TRUE(Contains(err, "flash.bmw: 100%")) << err;  // progress off a terminal

    // The first run has installed 1.01 in the virtual tester, so the same folder now holds nothing
    // newer.
    EXPECT_EQ(Run({"--folder", Folder(), "update", "--auto"}), kExitDone) << err;
    EXPECT_TRUE(Contains(out, "nothing to update")) << out;
}

TEST_F(CliRunTest, AFaultMidUpdateFailsInOneLineAndLeavesAClearedPanel)
{
    folder.Write("a.bmw", FlashImage(PatternPayload(300), 101));
    // The reply goes missing in the middle of the data, after the transfer has begun.
    tester.InjectFault(command::FlashData, 2, tester::Fault::NoReply);

    EXPECT_EQ(Run({"--folder", Folder(), "update"}), kExitFailed);
    EXPECT_TRUE(Contains(err, "tolvane-cli: update failed: FlashData for flash.bmw got no reply in time")) << err;
    EXPECT_TRUE(out.empty()) << out;  // nothing claimed as sent
    // An end command after a broken transfer would tell the tester that an incomplete image is
    // complete.
    EXPECT_EQ(tester.CommandCount(command::FlashEnd), 0u);
}

TEST_F(CliRunTest, ARowWithoutAValidImageIsRefused)
{
    // The file matches the slot by name, but its checksum fails. The refusal must come before
    // ProgramBegin, while the tester's program is still untouched.
    folder.Write("a.nos", testing::WithBadChecksum(testing::ProgramImage(PatternPayload(100), {200})));
    EXPECT_EQ(Run({"--folder", Folder(), "update", "--program"}), kExitFailed);
    EXPECT_TRUE(Contains(err, "update refused: not sent: program (no valid *.nos file)")) << err;
    EXPECT_EQ(tester.CommandCount(command::ProgramBegin), 0u);
}

TEST_F(CliRunTest, AnUpdateFromAFolderThatIsNotThereIsRefusedUntouched)
{
    const std::string missing = (folder.Path() / "no-such-folder").string();
    // An update needs the folder and is refused before any command goes out. A status query can
    // still show the tester's side, so it warns and succeeds.
    EXPECT_EQ(Run({"--folder", missing, "update"}), kExitFailed);
    EXPECT_TRUE(Contains(err, "update refused: the firmware folder '" + missing + "' is not a folder")) << err;
    EXPECT_TRUE(tester.CommandCodes().empty());

    EXPECT_EQ(Run({"--folder", missing, "status"}), kExitDone);  // shown, with a warning
    EXPECT_TRUE(Contains(err, "warning: the firmware folder")) << err;
}

TEST_F(CliRunTest, ARowSendsEvenWhenTheVersionsAreEqual)
{
    const Bytes payload = PatternPayload(61, 3);
    // The file and the tester both hold 1.00. Naming a row is an explicit order, so it is sent
    // although an automatic update would skip it. With no change of version the line reads "tester
    // at" and leaves out the old value.
    folder.Write("a.frd", FlashImage(payload, 100));
    EXPECT_EQ(Run({"--folder", Folder(), "update", "--flash", "frd"}), kExitDone) << err;
    EXPECT_EQ(out, "flash.frd: sent; tester at 1.00\n");
    // Index 12 is flash.frd, as index 1 is flash.bmw.
    EXPECT_EQ(tester.Received(tester::Target::Flash, 12), payload);
}

TEST_F(CliRunTest, ARestartingTesterGetsNoIdentityQueriesBeforeItHasLeftAndComeBack)
{
    // Revision 6 restarts by itself after BootloaderEnd; this one is slow to
    // leave, so the wait's polls find it still there.
    folder.Write("a.bos", testing::BootloaderImage(PatternPayload(120), 260));
    EXPECT_EQ(Run({"--folder", Folder(), "update", "--bootloader"}), kExitDone) << err;
    const std::vector<std::uint8_t> codes = tester.CommandCodes();
    const auto end = std::find(codes.begin(), codes.end(), command::BootloaderEnd);
    // An ASSERT because the count below starts from this position and would otherwise run over an
    // empty range.
    ASSERT_NE(end, codes.end());
    // Only the refresh that the engine asks for once the wait is over.
    EXPECT_EQ(std::count(end, codes.end(), command::ReadHwRevision), 1);
}

TEST_F(CliRunTest, NoVersionIsClaimedForATesterThatDidNotComeBack)
{
    // So many looks at the bus without an answer that the tester stays away for the rest of the
    // run.
    tester.SetRestartAbsence(1'000'000);
    folder.Write("a.bos", testing::BootloaderImage(PatternPayload(120), 260));
    Run({"--folder", Folder(), "update", "--bootloader"});
    // The transfer itself went through, so the line says "sent" but names no version, neither the
    // old one nor the file's.
    EXPECT_EQ(out, "bootloader: sent; the tester's version could not be read afterwards\n");
}

// A tester of hardware revision 4 whose update ends with a manual power cycle. The bootloader file
// is one step newer, 206 against 205, so a plain update picks it up.
class OldBootloaderTest : public CliRunTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it resets the shared state and attaches the tester.
        CliRunTest::SetUp();
        tester.identity().hwRevision = 4;
        tester.identity().bootloaderVersion = 205;  // asks for the cable to be pulled
        folder.Write("a.boo", testing::BootloaderImage(PatternPayload(120), 206));
    }
};

TEST_F(OldBootloaderTest, WithoutATerminalOrYesNothingIsSent)
{
    // Nobody could confirm the unplugging halfway through, so the run is refused before the
    // bootloader transfer begins and names --yes as the way on.
    EXPECT_EQ(Run({"--folder", Folder(), "update"}), kExitFailed);
    EXPECT_TRUE(Contains(err, "update refused")) << err;
    EXPECT_TRUE(Contains(err, "--yes")) << err;
    EXPECT_EQ(tester.CommandCount(command::BootloaderBegin), 0u);
}

TEST_F(OldBootloaderTest, YesWaitsForThePowerCycleAndSendsNothingMoreWithoutIt)
{
    folder.Write("a.fir", testing::ProgramImage(PatternPayload(100), {200}));
    EXPECT_EQ(Run({"--yes", "--folder", Folder(), "update"}), kExitFailed);
    EXPECT_TRUE(Contains(err, "Achtung: Trennen Sie jetzt die USB Verbindung und mit OK best\xC3\xA4tigen.")) << err;
    EXPECT_TRUE(Contains(err, "waiting for the tester to be unplugged")) << err;
    EXPECT_TRUE(Contains(err, "update failed: the tester was not unplugged within")) << err;
    EXPECT_TRUE(Contains(err, "run 'tolvane-cli update' again")) << err;
    EXPECT_EQ(prompts, 0u);
    EXPECT_EQ(tester.CommandCount(command::BootloaderEnd), 1u);
    EXPECT_EQ(tester.CommandCount(command::ProgramBegin), 0u);  // the out-of-date program waits
    EXPECT_EQ(out, "bootloader: sent; tester now 2.06, was 2.05\n");  // read again all the same
}

TEST_F(OldBootloaderTest, YesGoesOnOnceTheTesterHasLeftAndComeBack)
{
    // A self-restarting tester stays away for a few looks at the bus: the
    // same as a technician's unplugging and plugging in again.
    tester.identity().hwRevision = 6;
    tester.SetRestartAbsence(2);
    // Revision 6 takes *.bos files, so the a.boo from the set-up plays no part here.
    folder.Write("a.bos", testing::BootloaderImage(PatternPayload(120), 206));
    // The full limit, so that the wait ends because the tester leaves and not because time runs
    // out.
    unplugWaitLimit = kUnplugWaitLimit;
    EXPECT_EQ(Run({"--yes", "--folder", Folder(), "update", "--bootloader"}), kExitDone) << err;
    EXPECT_TRUE(Contains(err, "the tester has left the bus")) << err;
    EXPECT_TRUE(Contains(err, "the tester is back")) << err;
    EXPECT_EQ(out, "bootloader: sent; tester now 2.06, was 2.05\n");
}

// The wait's countdown: redrawn each second on a terminal; elsewhere (a log,
// a pipe) a line every ten seconds, never one per second.
TEST_F(OldBootloaderTest, TheCountdownFloodsNoPipe)
{
    unplugWaitLimit = Milliseconds{21000};  // never unplugged: the whole bound is counted down
    struct Case {
        const char* name;
        bool terminal;
        std::vector<int> seconds;  // as drawn, in order
    };
    std::vector<int> everySecond;
    for (int s = 21; s >= 0; --s) {
        everySecond.push_back(s);
    }
    const Case cases[] = {{"standard error is a pipe", false, {21, 11, 1}}, {"a terminal", true, everySecond}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stderrIsTerminal = c.terminal;
        tester.identity().bootloaderVersion = 205;
        EXPECT_EQ(Run({"--yes", "--folder", Folder(), "update"}), kExitFailed);
        std::vector<int> drawn;
        const std::string countdown = "waiting for the tester to be unplugged (";
        for (std::size_t at = err.find(countdown); at != std::string::npos; at = err.find(countdown, at + 1)) {
            drawn.push_back(std::stoi(err.substr(at + countdown.size())));
        }
        EXPECT_EQ(drawn, c.seconds) << err;
        EXPECT_TRUE(Contains(err, "update failed: the tester was not unplugged within 21 s")) << err;
    }
}

TEST_F(OldBootloaderTest, OnATerminalEnterConfirmsAndEndOfInputFails)
{
    stdinIsTerminal = true;
    // On a terminal, pressing Enter is the confirmation, and the run goes on without watching for
    // the tester to leave.
    EXPECT_EQ(Run({"--folder", Folder(), "update"}), kExitDone) << err;
    EXPECT_EQ(prompts, 1u);

    // The first run has installed 206. Without setting it back, the second run would find nothing
    // to update and would never ask.
    tester.identity().bootloaderVersion = 205;
    enterPressed = false;
    EXPECT_EQ(Run({"--folder", Folder(), "update"}), kExitFailed);
    // The count runs on across both runs, so 2 means one prompt in each.
    EXPECT_EQ(prompts, 2u);
    EXPECT_TRUE(Contains(err, "not confirmed")) << err;
}

// Builds one log record: a header of six bytes followed by the text. The second and third bytes
// hold the length of header and text together, low byte first. "Kunde" with its carriage return
// has 6 characters, so the length is 12 and the record starts with 6, 12, 0.
Bytes TextRecord(const std::string& body)
{
    constexpr std::uint8_t kHeader = 6;
    const auto length = static_cast<std::uint16_t>(kHeader + body.size());
    Bytes record = {kHeader, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8), 4, 7, 0};
    for (const char c : body) {
        record.push_back(static_cast<std::uint8_t>(c));
    }
    return record;
}

TEST_F(CliRunTest, ReadLogAppendsOneBlockAndClearsTheLog)
{
    const Bytes log = PatternPayload(150, 9);
    tester.SetLog(log);
    // 150 bytes in chunks of 40 need four replies, the last with 30 bytes, so joining the chunks
    // and the short final one are both covered.
    tester.SetChunkSize(40);
    const std::filesystem::path file = folder.Path() / "service.log";

    EXPECT_EQ(Run({"read-log", file.string()}), kExitDone) << err;
    const Bytes written = ReadAll(file);
    ASSERT_EQ(written.size(), log.size() + kLogTrailerBytes);
    EXPECT_TRUE(std::equal(log.begin(), log.end(), written.begin()));
    EXPECT_EQ(tester.LogClears(), 1u);
    EXPECT_TRUE(Contains(out, "150 bytes")) << out;
    // The two counts together allow one command, so a program transfer cannot hide beside the
    // revision query.
    EXPECT_EQ(tester.CommandCount(command::ProgramBegin) + tester.CommandCount(command::ReadHwRevision), 1u);

    tester.SetLog({});
    EXPECT_EQ(Run({"read-log", file.string()}), kExitDone) << err;
    EXPECT_TRUE(Contains(out, "The tester's log is empty")) << out;
    // Still 225 bytes: an empty log must not append a block that consists of a trailer alone.
    EXPECT_EQ(ReadAll(file).size(), log.size() + kLogTrailerBytes);
}

TEST_F(CliRunTest, ReadLogThatBreaksOffLeavesTheFileAndTheLog)
{
    tester.SetLog(PatternPayload(150));
    tester.SetChunkSize(40);
    tester.InjectFault(command::ReadLogChunk, 3, tester::Fault::WrongEcho);
    const std::filesystem::path file = folder.Path() / "service.log";

    EXPECT_EQ(Run({"read-log", file.string()}), kExitFailed);
    EXPECT_TRUE(Contains(err, "read-log failed: the tester stopped answering")) << err;
    // The file may be absent or empty. The existence test comes first because file_size throws for
    // a missing file.
    EXPECT_FALSE(std::filesystem::exists(file) && std::filesystem::file_size(file) != 0);
    // The log is cleared on the tester only after it has been read whole; after a broken read the
    // tester still holds the one complete copy.
    EXPECT_EQ(tester.LogClears(), 0u);
}

TEST_F(CliRunTest, ReportIsWrittenInTheFolderAndItsPathPrinted)
{
    tester.SetLog(TextRecord("Kunde\r"));
    EXPECT_EQ(Run({"--folder", Folder(), "report"}), kExitDone) << err;
    const std::filesystem::path report = folder.Path() / "Druckbericht00.txt";
    EXPECT_EQ(out, report.string() + "\n");
    const Bytes text = ReadAll(report);
    // The record's lone carriage return becomes a CRLF line end in the report.
    EXPECT_TRUE(Contains(std::string(text.begin(), text.end()), "Kunde\r\n"));
    EXPECT_TRUE(opened.empty());  // only --open starts the viewer
    EXPECT_EQ(tester.LogClears(), 1u);

    // The first report cleared the log, so the second needs a new one.
    tester.SetLog(TextRecord("Zweiter"));
    EXPECT_EQ(Run({"--folder", Folder(), "report", "--open"}), kExitDone) << err;
    // Number 00 is taken by the first report, which must not be overwritten, so the next one is
    // 01.
    EXPECT_EQ(opened, std::vector<std::string>{(folder.Path() / "Druckbericht01.txt").string()});

    tester.SetLog({});
    EXPECT_EQ(Run({"--folder", Folder(), "report"}), kExitDone) << err;
    EXPECT_EQ(out, "The tester's log is empty; no report was written.\n");
}

// --json puts the job's record on standard output in place of the result
// lines; -q drops the progress, -v adds the steps and the report counts.
TEST_F(CliRunTest, JobResultsAsJsonAndProgressByVerbosity)
{
    folder.Write("a.bmw", FlashImage(PatternPayload(200, 7), 101));
    EXPECT_EQ(Run({"--folder", Folder(), "-q", "update", "--json"}), kExitDone) << err;
    // rfind with position 0 checks that the output starts with this text.
    EXPECT_EQ(out.rfind(R"({"format_version":1,"time":")", 0), 0u) << out;
    EXPECT_TRUE(Contains(out, R"("job":"update",)")) << out;
    EXPECT_TRUE(Contains(out, R"("completed":["flash.bmw"],"outcome":"done",)")) << out;
    // The first line end is also the last character, so there is nothing before or after the one
    // document.
    EXPECT_EQ(out.find('\n'), out.size() - 1);  // one document, one line
    EXPECT_TRUE(err.empty()) << err;            // quiet: no progress

    tester.SetLog(TextRecord("Kunde\r"));
    // Here --json stands before the command, above it stood after it; both places are accepted.
    EXPECT_EQ(Run({"--json", "--folder", Folder(), "report"}), kExitDone) << err;
    EXPECT_TRUE(Contains(out, R"("job":"report",)")) << out;
    // The path is compared in its JSON form, so characters that need escaping do not break the
    // match.
    EXPECT_TRUE(Contains(out, R"("report":)" + JsonString((folder.Path() / "Druckbericht00.txt").string())))
        << out;
    EXPECT_TRUE(Contains(err, "log: 100%")) << err;  // progress as without --json

    EXPECT_EQ(Run({"--folder", Folder(), "status", "-v"}), kExitDone) << err;
    EXPECT_TRUE(Contains(err, "tolvane-cli: step: looking for the tester\n")) << err;
    EXPECT_TRUE(Contains(err, "tolvane-cli: step: scanning the firmware folder " + Folder() + "\n")) << err;
    EXPECT_TRUE(Contains(err, " read from it\n")) << err;
    EXPECT_FALSE(Contains(err, "tolvane-cli: 0 reports sent")) << err;  // the queries went through the count
}

TEST_F(CliRunTest, AReportWhoseLogIsNotClearedFails)
{
    tester.SetLog(TextRecord("x"));
    // The report is written before the log is cleared, so this fault hits when the file already
    // exists. Its path is still printed, while the exit status tells that the log remains on the
    // tester.
    tester.InjectFault(command::ClearLog, 1, tester::Fault::NoReply);
    EXPECT_EQ(Run({"--folder", Folder(), "report"}), kExitFailed);
    EXPECT_EQ(out, (folder.Path() / "Druckbericht00.txt").string() + "\n");  // written all the same
    EXPECT_TRUE(Contains(err, "tolvane-cli: Can't clear LOG\n")) << err;
    EXPECT_TRUE(Contains(err, "report failed: Can't clear LOG")) << err;
}

// --- stops ---

// Asks the run to stop, as the signal handler does, while the reply to the
// first request with `code` is waited for; that wait is interrupted (EINTR)
// once, as poll() reports a signal.
class StopDuringReply : public testing::WrappedHid {
public:
    StopDuringReply(HidBackend& inner, std::uint8_t code, int signal, std::atomic<int>& raised,
                    SharedByte& keepRunning)
        : WrappedHid(inner), code_(code), signal_(signal), raised_(raised), keepRunning_(keepRunning)
    {
    }
    bool Fired() const { return fired_; }

private:
    static constexpr std::size_t kCodeAt = 2;  // report ID, count, code

    class Connection : public testing::PassedConnection {
    public:
        Connection(std::unique_ptr<HidConnection> inner, StopDuringReply& owner)
            : PassedConnection(std::move(inner)), owner_(owner)
        {
        }
        int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
        {
            code_ = length > kCodeAt ? report[kCodeAt] : 0;
            interrupted_ = false;
            return PassedConnection::Write(report, length, timeoutMs);
        }
        int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
        {
            interrupted_ = false;
            if (code_ == owner_.code_ && !owner_.fired_) {
                owner_.fired_ = true;
                owner_.raised_ = owner_.signal_;
                owner_.keepRunning_.Clear();
                interrupted_ = true;
                return -1;
            }
            return PassedConnection::Read(report, capacity, timeoutMs);
        }
        int LastError() const override { return interrupted_ ? EINTR : PassedConnection::LastError(); }

    private:
        // Whether the stop has fired is kept in the owner, so a connection opened later in the
        // same run does not fire it a second time.
        StopDuringReply& owner_;
        std::uint8_t code_ = 0;
        bool interrupted_ = false;
    };

    std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) override
    {
        return std::make_unique<Connection>(std::move(opened), *this);
    }

    std::uint8_t code_;
    int signal_;
    std::atomic<int>& raised_;
    SharedByte& keepRunning_;
    bool fired_ = false;
};

class CliStopTest : public CliRunTest {
protected:
    void SetUp() override
    {
        CliRunTest::SetUp();
        historyFolder = folder.Path() / "state";
    }
    // Runs with a stop by `signal` while the reply to `code` is awaited.
    int RunStoppedAt(std::uint8_t code, int signal, std::vector<std::string> arguments)
    {
        StopDuringReply stopping(hid, code, signal, signalRaised, keepRunning);
        backend = &stopping;
        const int status = Run(std::move(arguments));
        backend = &hid;
        EXPECT_TRUE(stopping.Fired()) << "no request " << int(code);
        return status;
    }
    std::vector<HistoryRecord> Records() const
    {
        std::vector<HistoryRecord> records;
        for (const std::string& line : ReadHistoryLines(*historyFolder).lines) {
            records.push_back(DecodeHistoryRecord(line).value_or(HistoryRecord{}));
        }
        return records;
    }
};

// A signal while the tester's reply is awaited is a stop, whichever signal
// (a closed terminal too): the step in flight ends, no end command follows,
// and the run says so, records it as stopped and exits 128 + the signal.
TEST_F(CliStopTest, ASignalWhileAReplyIsAwaitedIsAStopNotAnUnplug)
{
    folder.Write("a.bmw", FlashImage(PatternPayload(300, 5), 101));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Each signal starts with an empty history, so exactly one record is expected every time.
        std::filesystem::remove_all(*historyFolder);
        // SIGINT gives 128 + 2 = 130, SIGTERM 143 and SIGHUP 129. The transfer never completes, so
        // the tester stays at 1.00 and the file is still due in the next round.
        EXPECT_EQ(RunStoppedAt(command::FlashData, signal, {"--folder", Folder(), "update"}), 128 + signal);
        EXPECT_TRUE(Contains(err, "update interrupted")) << err;
        EXPECT_FALSE(Contains(err, "the tester left")) << err;
        EXPECT_EQ(tester.CommandCount(command::FlashEnd), 0u);
        const std::vector<HistoryRecord> records = Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].outcome, "stopped");
    }
}

// A stop while the testers are asked their serial numbers for --tester ends
// the run there: the tester it then finds is not updated, and the run says
// it stopped (the flag raised for the job does not undo the stop).
TEST_F(CliStopTest, AStopWhileTheSelectorIsLookedUpEndsTheRun)
{
    folder.Write("a.bmw", FlashImage(PatternPayload(300, 5), 101));
    for (const std::uint8_t code : {command::ReadSerialNumber, command::ReadBootloaderVersion}) {
        SCOPED_TRACE(int(code));
        tester.ClearTranscript();
        EXPECT_EQ(RunStoppedAt(code, SIGTERM, {"--folder", Folder(), "--tester", "4294967295", "update"}),
                  128 + SIGTERM)
            << err;
        EXPECT_TRUE(Contains(err, "tolvane-cli: interrupted\n")) << err;
        EXPECT_TRUE(OnlyIdentityQueries(TakeCodes()));
        EXPECT_TRUE(Records().empty());
    }
}

// A stop that comes once the job's last exchange is under way, too late for
// the job to see it: the job's own status and record stand.
TEST_F(CliStopTest, AStopAfterTheJobHasEndedKeepsItsOwnStatus)
{
    tester.SetLog(PatternPayload(100, 3));
    const std::string target = folder.File("service.log");
    // Clearing the log is the last exchange of the job. Its reply still arrives after the
    // interruption, so the job is complete and reports 0, not 130.
    EXPECT_EQ(RunStoppedAt(command::ClearLog, SIGINT, {"read-log", target}), kExitDone) << err;
    EXPECT_TRUE(Contains(out, "the tester's log was cleared")) << out;
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].outcome, "done");

    // The first run has cleared the log, and an empty one would end the report before ClearLog is
    // sent.
    tester.SetLog(PatternPayload(100, 4));
    EXPECT_EQ(RunStoppedAt(command::ClearLog, SIGTERM, {"--folder", Folder(), "report"}), kExitDone) << err;
    // The history is kept between the two runs here, so the report's record is the second one.
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_EQ(Records()[1].outcome, "done");
}

// Stopped as the bootloader's end command went over, before the pass read
// the tester again: the versions after are read from the tester now, not
// copied from before the pass.
TEST_F(CliStopTest, VersionsAfterAStoppedUpdateAreReadAgain)
{
    folder.Write("a.bos", testing::BootloaderImage(PatternPayload(120), 260));
    folder.Write("a.bmw", FlashImage(PatternPayload(300, 5), 101));
    // 130 is 128 + SIGINT. The interruption comes after the tester has received BootloaderEnd, so
    // the new bootloader is installed although the run counts as stopped.
    EXPECT_EQ(RunStoppedAt(command::BootloaderEnd, SIGINT, {"--folder", Folder(), "update", "--auto"}), 130)
        << err;
    EXPECT_TRUE(Contains(out, "bootloader: sent; tester now 2.60, was 2.50")) << out;
    const std::vector<HistoryRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "stopped");
    EXPECT_EQ(records[0].before.bootloader, 250u);
    // 260 can come only from a new query; a copy of the versions from before the pass would show
    // 250 here.
    EXPECT_EQ(records[0].after.bootloader, 260u);
}

} // namespace
} // namespace tolvane::cli
