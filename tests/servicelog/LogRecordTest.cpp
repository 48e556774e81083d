/*
 * Feeds hand-built byte logs to the record walk and checks the text it collects and the way it
 * ends. Record makes one record, Join strings several into a log, and Walk runs the walk with a
 * flag that stays up and hands back the text. The tables cover records that count and records with
 * bad lengths; the later tests drop the flag midway and try random bytes.
 */
#include "servicelog/LogRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// A record with header length h (kind and subkind in bytes 3 and 4 when they
// fit), the given body, and record length h + body size unless given.
Bytes Record(std::uint8_t h, std::uint8_t kind, std::uint8_t subkind, const std::string& body, int length = -1)
{
    // The header length and the two length bytes need three bytes, so a smaller h still gets a
    // complete length field.
    Bytes r(h < 3 ? 3 : h, 0);
    r[0] = h;
    // A given length may contradict the real size, which is how the malformed cases are made. The
    // low byte comes first: a body of 300 with h = 6 gives 306, stored as 0x32, 0x01.
    const unsigned l = length >= 0 ? static_cast<unsigned>(length) : static_cast<unsigned>(h + body.size());
    r[1] = static_cast<std::uint8_t>(l & 0xFF);
    r[2] = static_cast<std::uint8_t>(l >> 8);
    if (r.size() > 3) r[3] = kind;
    if (r.size() > 4) r[4] = subkind;
    // One byte at a time: GCC 12 at -O3 misjudges a range insert here (-Warray-bounds).
    for (const char c : body) {
        r.push_back(static_cast<std::uint8_t>(c));
    }
    return r;
}

Bytes Join(std::initializer_list<Bytes> records)
{
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

std::string Walk(const Bytes& log, RecordWalkOutcome expected = RecordWalkOutcome::Finished)
{
    std::string text;
    EXPECT_EQ(AppendReportTextBodies(log, text, [] { return true; }), expected);
    return text;
}

TEST(RecordWalkTest, TakesOnlyReportTextBodies)
{
    struct Case {
        const char* name;
        Bytes log;
        std::string expected;
    };
    const Case cases[] = {
        {"report text record", Record(6, 4, 7, "hello"), "hello"},
        {"longer header", Record(9, 4, 7, "abc"), "abc"},
        {"H = 5 adds nothing", Record(5, 4, 7, "abc"), ""},
        {"H = 6, L = 6 adds nothing", Record(6, 4, 7, ""), ""},
        {"other kind skipped whole", Join({Record(6, 5, 7, std::string(300, '\x06')), Record(6, 4, 7, "x")}), "x"},
        {"other subkind skipped", Join({Record(6, 4, 8, "no"), Record(6, 4, 7, "yes")}), "yes"},
        {"zero bytes in a body kept", Record(6, 4, 7, "a\0b\0"s), "a\0b\0"s},
        {"bodies in log order", Join({Record(6, 4, 7, "1"), Record(3, 0, 0, "zz"), Record(6, 4, 7, "2")}), "12"},
        {"empty log", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Walk(c.log), c.expected) << c.name;
    }
}

TEST(RecordWalkTest, MalformedRecordsEndOrSkipSafely)
{
    struct Case {
        const char* name;
        Bytes log;
        std::string expected;
    };
    // Each of these must still end as Finished, the default in Walk. In the L < H case the record
    // is exactly its 5 bytes long, so a step by L lands on the next header and "ok" is found.
    const Case cases[] = {
        {"L = 0 ends the walk", Join({Record(6, 4, 7, "a"), Record(6, 4, 7, "b", 0), Record(6, 4, 7, "c")}), "a"},
        {"L < H is skipped", Join({Bytes{8, 5, 0, 4, 7}, Record(6, 4, 7, "ok")}), "ok"},
        {"record past the end adds nothing",
         Join({Record(6, 4, 7, "a"), Record(6, 4, 7, "partial", 200)}), "a"},
        {"header cut short ends the walk", Join({Record(6, 4, 7, "a"), Bytes{6, 9}}), "a"},
        {"L larger than the log in the first record", Record(6, 4, 7, "abc", 0xFFFF), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Walk(c.log), c.expected) << c.name;
    }
}

TEST(RecordWalkTest, StopsAfterTheRecordDuringWhichTheFlagDropped)
{
    const Bytes log = Join({Record(6, 4, 7, "a"), Record(6, 4, 7, "b"), Record(6, 4, 7, "c")});
    int asked = 0;
    std::string text;
    // The flag is asked for after a record is taken: it is up after "a" and down after "b", so "b"
    // is kept and "c" is never reached.
    EXPECT_EQ(AppendReportTextBodies(log, text, [&] { return ++asked < 2; }), RecordWalkOutcome::Stopped);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(text, "ab");
}

// Random bytes in an allocation of exactly their size: under AddressSanitizer
// any read past the log shows up; the walk must also end on every input.
TEST(RecordWalkTest, RandomBytesNeverReadPastTheLog)
{
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(20261216);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t size = random() % 64;
        auto bytes = std::make_unique<std::uint8_t[]>(size);
        for (std::size_t i = 0; i < size; ++i) {
            // Small values make short, report-text-like records likely.
            bytes[i] = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : random() % 12);
        }
        std::string text;
        AppendReportTextBodies({bytes.get(), size}, text, [] { return true; });
        // Bodies are copied out of the log without overlap, so the text cannot outgrow it.
        EXPECT_LE(text.size(), size);
    }
}

} // namespace
} // namespace tolvane
