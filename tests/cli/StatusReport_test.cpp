// The status report's JSON and table, and the JSON writer under them.

#include <gtest/gtest.h>

#include <string>

#include "cli/JsonWriter.h"
#include "cli/StatusReport.h"

namespace tolvane::cli {
namespace {

// Checks the JSON text functions on their own, then the status report built on top of them.
// ConnectedTester supplies version words and a serial text, MakeStatusReport derives the version
// texts and the older marks from the words, and the two formatters print the result. The report
// cases share these inputs, so a word changed there must be followed through the report, JSON and
// table expectations.
TEST(JsonString, EscapesWhatJsonDemandsAndRepairsBadUtf8)
{
    // Every byte that is not part of valid UTF-8 is replaced by one U+FFFD, the bytes EF BF BD, so
    // the output stays valid UTF-8. The count follows the bytes, not the character meant: the
    // overlong form gives two, the surrogate three.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"Verf\xC3\xBCgbar", "\"Verf\xC3\xBCgbar\""},              // valid UTF-8 passes
        {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},                      // three bytes
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},              // four bytes
        {"x\xFCy", "\"x\xEF\xBF\xBDy\""},                          // Latin-1 u-umlaut
        {"\xC3", "\"\xEF\xBF\xBD\""},                              // cut short at the end
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},              // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(JsonString(input), expected) << input;
    }
}

TEST(JsonWriter, PutsCommasBetweenMembersOnly)
{
    JsonWriter json;
    // Nested empty containers show that closing a level brings back the comma state of the level
    // around it: a comma follows {} inside the array, and another precedes "c".
    json.BeginObject()
        .Key("a").Int(-1)
        .Key("b").BeginArray().Bool(true).BeginObject().EndObject().BeginArray().EndArray().EndArray()
        .Key("c").String("x")
        .EndObject();
    EXPECT_EQ(json.Text(), R"({"a":-1,"b":[true,{},[]],"c":"x"})");
}

// Only some modules get words; the rest stay as StatusInputs creates them and stand for modules
// without a version.
StatusInputs ConnectedTester()
{
    StatusInputs inputs;
    inputs.connected = true;
    inputs.hwRevision = 6;
    inputs.serialText = "-1";  // serial word 0xFFFFFFFF
    inputs.statusText = "Verbindung hergestellt";
    inputs.folder = "/fw";
    // Hundredths, so 250 against 251 reads 2.50 against 2.51 and is out of date by the smallest
    // step.
    inputs.device.Bootloader() = 250;
    inputs.file.Bootloader() = 251;
    inputs.device.Module(0) = 131;
    inputs.file.Module(0) = 131;
    inputs.device.Module(15) = 200;  // newer than the file: not out of date
    inputs.file.Module(15) = 100;
    inputs.device.Flash(1) = 5;
    inputs.device.Flash(12) = 1;
    inputs.file.Flash(12) = 0;  // no valid file never makes a module out of date
    return inputs;
}

TEST(StatusReport, RowsCarryWordsTextsAndTheOlderMark)
{
    const StatusReport report = MakeStatusReport(ConnectedTester());
    EXPECT_EQ(report.serial, -1);
    EXPECT_EQ(report.bootloader.name, "BOOTLDR");
    EXPECT_TRUE(report.bootloader.outOfDate);
    EXPECT_EQ(report.bootloader.fileText, "2.51");
    EXPECT_FALSE(report.programModules[0].outOfDate);
    EXPECT_FALSE(report.programModules[15].outOfDate);
    // ConnectedTester sets no word for module 3, and the text says so instead of showing a
    // version.
    EXPECT_EQ(report.programModules[3].deviceText, "Unbekannt");
    EXPECT_EQ(report.flashModules[1].name, "flash.bmw");
    // A word below 100 keeps its leading zeros: 5 becomes 0.05.
    EXPECT_EQ(report.flashModules[1].deviceText, "0.05");
    EXPECT_FALSE(report.flashModules[12].outOfDate);

    StatusInputs unknownSerial = ConnectedTester();
    unknownSerial.serialText = "Unbekannt";
    // A serial text that is not a number gives 0 in the report.
    EXPECT_EQ(MakeStatusReport(unknownSerial).serial, 0);
}

TEST(StatusReport, JsonHoldsTheAgreedMembersInOrder)
{
    const std::string json = FormatStatusJson(MakeStatusReport(ConnectedTester()));
    // Searching backwards from position 0 can only match at the start, so this compares the
    // beginning of the JSON.
    EXPECT_EQ(json.rfind(R"({"connected":true,"hw_revision":6,"serial":-1,"bootloader":{"name":"BOOTLDR",)"
                         R"("device":250,"file":251,"device_text":"2.50","file_text":"2.51","out_of_date":true},)"
                         R"("program_modules":[{"name":"OBDII","device":131,"file":131,)",
                         0),
              0u)
        << json;
    // The file's word stays 0 in the JSON while its text reads "Unbekannt"; the closing brackets
    // make this the last module.
    EXPECT_NE(json.find(R"({"name":"flash.frd","device":1,"file":0,"device_text":"0.01","file_text":"Unbekannt",)"
                        R"("out_of_date":false}]})"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.back(), '\n');
    // The first line break found is also the last character, so there is no other.
    EXPECT_EQ(json.find('\n'), json.size() - 1);  // one line
}

TEST(StatusReport, TableShowsIdentityAndMarksOlderRows)
{
    const std::string text = FormatStatusText(MakeStatusReport(ConnectedTester()));
    EXPECT_NE(text.find("SN:         -1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BOOTLDR      2.50        2.51        older\n"), std::string::npos) << text;
    // 200 on the device against 100 in the file: the row ends right after the file's version,
    // without a mark.
    EXPECT_NE(text.find("FORD         2.00        1.00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("flash.frd    0.01        Unbekannt\n"), std::string::npos) << text;
}

} // namespace
} // namespace tolvane::cli
