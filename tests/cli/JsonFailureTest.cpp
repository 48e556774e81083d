// The error document of a --json run that failed before its document. Under
// ThreadSanitizer (tests named cli.*): the testers of an update of several and
// the update station's scan write standard error from threads of their own,
// each under a lock of its own, so the watch's notes must keep themselves whole.

#include "cli/JsonFailure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"

namespace tolvane::cli {
namespace {

constexpr unsigned kWriters = 4;
constexpr unsigned kLinesEach = 200;

TEST(JsonFailureWatch, MessagesFromSeveralThreadsAtOnceLeaveOneWholeError)
{
    std::atomic<unsigned> passedOn{0};
    const auto count = [&passedOn](std::string_view) { ++passedOn; };
    JsonFailureWatch watch(count, count, "tolvane-cli: ");
    const JsonFailureWatch::Stream err = watch.Err();
    std::vector<std::thread> writers;
    for (unsigned w = 0; w < kWriters; ++w) {
        writers.emplace_back([&err, w] {
            const std::string line = "tolvane-cli: update failed on tester " + std::to_string(w) + "\n";
            for (unsigned i = 0; i < kLinesEach; ++i) {
                // A message in two writes, as a line and its end can come.
                err(std::string_view(line).substr(0, 20));
                err(std::string_view(line).substr(20));
                err("  a second line of it\n");
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(passedOn.load(), kWriters * kLinesEach * 3);
    const std::string document = watch.Document(kExitFailed);
    EXPECT_NE(document.find("\"error\":\"update failed on tester "), std::string::npos) << document;
    EXPECT_NE(document.find("\"exit_status\":1,\"meaning\":\"failed\""), std::string::npos) << document;
}

} // namespace
} // namespace tolvane::cli
