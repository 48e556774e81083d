// The status report's JSON and table, and the JSON writer under them.

#include <gtest/gtest.h>

#include <string>

#include "cli/StatusReport.h"
#include "common/JsonWriter.h"

namespace tolvane::cli {
namespace {

// Strings go through JsonString and a chain of calls through JsonWriter, each compared with the
// exact text expected. The report cases start from ConnectedTester, whose inputs MakeStatusReport
// turns into a report; that report is checked directly, then as FormatStatusJson and
// FormatStatusText print it. Device values come in twice, as a number and as a text, and the cases
// pin down which of the two decides. All report cases share those inputs, so a changed value there
// shifts the expectations in several of them.
TEST(JsonString, EscapesWhatJsonDemandsControlsAndBytesThatAreNotUtf8)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\x1b[2J\x7f", "\"\\u001b[2J\\u007f\""},                   // an escape sequence, DEL
        {"\xC2\x9B" "1m", "\"\\u009b1m\""},                          // C1 CSI as UTF-8
        {"Verf\xC3\xBCgbar", "\"Verf\xC3\xBCgbar\""},              // valid UTF-8 passes
        {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},                      // three bytes
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},              // four bytes
        {"x\xFCy", "\"x\\udcfcy\""},                               // Latin-1 u-umlaut
        {"\xC3", "\"\\udcc3\""},                                   // cut short at the end
        {"\xC0\xAF", "\"\\udcc0\\udcaf\""},                         // overlong
        {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},               // surrogate
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(JsonString(input), expected) << input;
    }
}

TEST(JsonWriter, PutsCommasBetweenMembersOnly)
{
    JsonWriter json;
    // The array covers the places where a comma is easily misplaced: none before the first element
    // or right after a key, one after a closed empty object, and one before "c" once the nested
    // levels are closed.
    json.BeginObject()
        .Key("a").Int(-1)
        .Key("b").BeginArray().Bool(true).BeginObject().EndObject().BeginArray().EndArray().EndArray()
        .Key("c").String("x")
        .EndObject();
    EXPECT_EQ(json.Text(), R"({"a":-1,"b":[true,{},[]],"c":"x"})");
}

// Texts as the identity refresh gives them: module 1 read as 0 ("0.00"),
// modules 2 to 14 and flash modules without a word not read.
StatusInputs ConnectedTester()
{
    StatusInputs inputs;
    inputs.connected = true;
    inputs.hwRevision = 6;
    inputs.statusText = "Verbindung hergestellt";
    inputs.folder = "/fw";
    // A reference, so the texts land in the inputs that are returned.
    IdentityTexts& texts = inputs.deviceTexts;
    // Everything starts as not read; the lines below overwrite just the modules that have a text.
    texts.modules.fill("Unbekannt");
    texts.flash.fill("Unbekannt");
    texts.hwRevision = "6";
    texts.serial = "-1";  // serial word 0xFFFFFFFF
    // Words count hundredths: 250 is shown as 2.50, and the file's 251 is newer by one step.
    inputs.device.Bootloader() = 250;
    texts.bootloader = "2.50";
    inputs.file.Bootloader() = 251;
    inputs.device.Module(0) = 131;
    texts.modules[0] = "1.31";
    inputs.file.Module(0) = 131;
    // The device word is left unset here; the text alone says that the module was read.
    texts.modules[1] = "0.00";
    inputs.file.Module(1) = 100;
    inputs.device.Module(15) = 200;  // newer than the file: not out of date
    texts.modules[15] = "2.00";
    inputs.file.Module(15) = 100;
    // No file word is set for this one, so it has a device version with nothing to compare.
    inputs.device.Flash(1) = 5;
    texts.flash[1] = "0.05";
    inputs.device.Flash(12) = 1;
    texts.flash[12] = "0.01";
    inputs.file.Flash(12) = 0;  // no valid file never makes a module out of date
    return inputs;
}

TEST(StatusReport, RowsCarryTheRefreshTextsAndOnlyTheWordsBehindThem)
{
    const StatusReport report = MakeStatusReport(ConnectedTester());
    // The number is taken from the text "-1", as the inputs hold no serial word.
    EXPECT_EQ(report.serial, -1);
    EXPECT_EQ(report.hwRevision, 6);
    EXPECT_EQ(report.bootloader.name, "BOOTLDR");
    EXPECT_TRUE(report.bootloader.outOfDate);
    EXPECT_EQ(report.bootloader.fileText, "2.51");
    // Equal words, 131 and 131, are not out of date; only a device word below the file's is.
    EXPECT_FALSE(report.programModules[0].outOfDate);
    EXPECT_FALSE(report.programModules[15].outOfDate);
    // Read as 0 and shown as 0.00: a value, and older than the file.
    EXPECT_EQ(report.programModules[1].deviceText, "0.00");
    EXPECT_EQ(report.programModules[1].device, 0u);
    EXPECT_TRUE(report.programModules[1].outOfDate);
    EXPECT_EQ(report.programModules[3].deviceText, "Unbekannt");
    // The text decides: "Unbekannt" gives no number at all, while "0.00" above gives the number 0.
    EXPECT_EQ(report.programModules[3].device, std::nullopt);
    EXPECT_EQ(report.flashModules[1].name, "flash.bmw");
    EXPECT_EQ(report.flashModules[1].deviceText, "0.05");
    EXPECT_FALSE(report.flashModules[12].outOfDate);
    // For the file a word of 0 means no version, so it is dropped instead of being reported as 0.
    EXPECT_EQ(report.flashModules[12].file, std::nullopt);

    // inputs.hwRevision is still 6 here, so the empty result shows that the text overrules the
    // number.
    StatusInputs notRead = ConnectedTester();
    notRead.deviceTexts.serial = "Unbekannt";
    notRead.deviceTexts.hwRevision = "Unbekannt";  // the revision word keeps an earlier value
    const StatusReport unknown = MakeStatusReport(notRead);
    EXPECT_EQ(unknown.serial, std::nullopt);
    EXPECT_EQ(unknown.hwRevision, std::nullopt);
    EXPECT_EQ(unknown.hwText, "Unbekannt");
}

TEST(StatusReport, JsonHoldsTheAgreedMembersInOrderWithNullForWhatWasNotRead)
{
    const std::string json = FormatStatusJson(MakeStatusReport(ConnectedTester()));
    // rfind with position 0 can match at the very start only, so a result of 0 means the JSON
    // begins with this text.
    EXPECT_EQ(json.rfind(R"({"format_version":1,"connected":true,"status_text":"Verbindung hergestellt","folder":"/fw",)"
                         R"("hw_revision":6,"serial":-1,"bootloader":{"name":"BOOTLDR",)"
                         R"("device":250,"file":251,"device_text":"2.50","file_text":"2.51","out_of_date":true},)"
                         R"("program_modules":[{"name":"OBDII","device":131,"file":131,)",
                         0),
              0u)
        << json;
    // The piece runs on into the next module, which checks the order of the two and sets a read 0
    // against a null.
    EXPECT_NE(json.find(R"({"name":"BMW","device":0,"file":100,"device_text":"0.00","file_text":"1.00",)"
                        R"("out_of_date":true},{"name":"VAG","device":null,"file":null,"device_text":"Unbekannt",)"),
              std::string::npos)
        << json;
    // Ends with the closing brackets, so flash.frd must be the last module and the array the last
    // member.
    EXPECT_NE(json.find(R"({"name":"flash.frd","device":1,"file":null,"device_text":"0.01","file_text":"Unbekannt",)"
                        R"("out_of_date":false}]})"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.back(), '\n');
    EXPECT_EQ(json.find('\n'), json.size() - 1);  // one line

    StatusInputs notRead = ConnectedTester();
    notRead.deviceTexts.serial = "Unbekannt";
    notRead.deviceTexts.hwRevision = "Unbekannt";
    EXPECT_NE(FormatStatusJson(MakeStatusReport(notRead)).find(R"(,"hw_revision":null,"serial":null,)"), std::string::npos);
}

TEST(StatusReport, TableShowsIdentityAndMarksOlderRows)
{
    const std::string text = FormatStatusText(MakeStatusReport(ConnectedTester()));
    EXPECT_NE(text.find("HW:         6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SN:         -1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BOOTLDR      2.50        2.51        older\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BMW          0.00        1.00        older\n"), std::string::npos) << text;
    // The line break directly after the file's version proves that a newer device gets neither a
    // mark nor trailing spaces.
    EXPECT_NE(text.find("FORD         2.00        1.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("flash.frd    0.01        Unbekannt\n"), std::string::npos) << text;
}

} // namespace
} // namespace tolvane::cli
