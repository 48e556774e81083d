// The JSON reader: what it takes, what it refuses, and that it reads back
// whatever the writer wrote.

#include "common/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

#include "common/JsonWriter.h"

namespace tolvane {
namespace {

TEST(JsonReader, ReadsValuesAndRefusesWhatIsNotJsonOrNotOurs)
{
    const std::optional<JsonValue> value =
        ParseJson(R"( {"a":[1,-2,true,false,null],"b":{"c":"x\"\\\/\n\u00fc\ud83d\ude00"},"a":9} )");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->type, JsonValue::Type::Object);
    const JsonValue* a = value->Find("a");  // the first of a repeated name
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 5u);
    EXPECT_EQ(a->items[1].integer, -2);
    EXPECT_TRUE(a->items[2].boolean);
    EXPECT_TRUE(a->items[4].IsNull());
    EXPECT_EQ(value->Find("b")->Find("c")->string, "x\"\\/\n\xC3\xBC\xF0\x9F\x98\x80");
    EXPECT_EQ(value->Find("missing"), nullptr);

    EXPECT_EQ(ParseJson("9223372036854775807")->integer, INT64_MAX);
    EXPECT_EQ(ParseJson("-9223372036854775808")->integer, INT64_MIN);

    const std::string deep(kMaxJsonDepth, '[');
    EXPECT_TRUE(ParseJson(deep + std::string(kMaxJsonDepth, ']')));
    const char* refused[] = {
        "", "{", "[1,]", "{\"a\"}", "{\"a\":1,}", "{a:1}", "01", "-", "1.5", "1e3",
        "9223372036854775808", "-9223372036854775809", "\"a", "\"\\x\"", "\"\\u12\"", "\"\\udc00\"", "\"\\udd00\"",
        "\"\\ud800\"", "\"a\nb\"", "tru", "nul", "[] []", "[1] x",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(ParseJson(text)) << text;
    }
    EXPECT_FALSE(ParseJson(deep + "[" + std::string(kMaxJsonDepth + 1, ']'))) << "one level too deep";
}

TEST(JsonReader, ReadsBackWhatTheWriterWrote)
{
    const std::string strings[] = {"plain", "quote\" backslash\\ tab\t", std::string("nul\0byte", 8),
                                   "\x01\x1f control", "Verf\xC3\xBCgbar \xE2\x82\xAC \xF0\x9F\x98\x80",
                                   "\x1b[31m \x7f \xC2\x9B", "Latin-1 f\xFCr, cut \xC3, overlong \xC0\xAF, \xED\xA0\x80"};
    for (const std::string& s : strings) {
        JsonWriter json;
        json.BeginObject().Key(s).String(s).EndObject();
        const std::optional<JsonValue> value = ParseJson(json.Text());
        ASSERT_TRUE(value) << json.Text();
        ASSERT_EQ(value->members.size(), 1u);
        EXPECT_EQ(value->members[0].name, s);
        EXPECT_EQ(value->members[0].value.string, s);
    }
}

} // namespace
} // namespace tolvane
