#include "servicelog/LogReadLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "device/TesterSession.h"
#include "tester/InProcessHid.h"
#include "tests/support/FakePanel.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands out the given chunks in order; an empty optional fails the request.
// Records the progress text after every chunk it was asked for.
class ChunkScript {
public:
    explicit ChunkScript(std::deque<std::optional<Bytes>> chunks) : chunks_(std::move(chunks)) {}

    LogChunkReader Reader()
    {
        return [this](std::uint8_t* destination, std::uint32_t& length) {
            ++requests;
            if (chunks_.empty() || !chunks_.front()) {
                return false;
            }
            const Bytes chunk = *chunks_.front();
            chunks_.pop_front();
            std::copy(chunk.begin(), chunk.end(), destination);
            length = static_cast<std::uint32_t>(chunk.size());
            return true;
        };
    }
    int requests = 0;

private:
    std::deque<std::optional<Bytes>> chunks_;
};

Bytes Filled(std::size_t size, std::uint8_t first)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

class LogReadLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        running.Raise();
    }

    std::string ProgressText() const { return panel.Text(&PanelValues::m_LogProgressText); }

    testing::FakePanel panel;
    tester::InProcessHid bus;  // the reader stands in for the tester: nothing is sent here
    SharedByte running;
    TesterSession session{bus, {}, running};
};

TEST_F(LogReadLoopTest, StoresChunksInOrderWithProgress)
{
    ChunkScript script({Filled(40, 0), Bytes{}, Filled(40, 40), Filled(20, 80)});
    Bytes buffer(100, 0xEE);
    EXPECT_EQ(RunLogReadLoop(100, buffer, session, panel, script.Reader()), LogReadOutcome::Complete);
    EXPECT_EQ(buffer, Filled(100, 0));
    EXPECT_EQ(script.requests, 4);  // an empty chunk is simply asked again
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 100);
    EXPECT_EQ(ProgressText(), "80%");  // the 100 % step leaves the text alone
    EXPECT_TRUE(panel.PanelUpdateRequested());
}

TEST_F(LogReadLoopTest, SingleChunkNeverShowsAPercentage)
{
    panel.SetText(&PanelValues::m_LogProgressText, "before");
    ChunkScript script({Filled(62, 1)});
    Bytes buffer(62);
    EXPECT_EQ(RunLogReadLoop(10, buffer, session, panel, script.Reader()), LogReadOutcome::Complete);
    EXPECT_EQ(ProgressText(), "before");
    // 620 % of a 10-byte log: the bar byte shows full rather than wrapping.
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 255);
}

TEST_F(LogReadLoopTest, FailureAndStopEndTheLoopAtOnce)
{
    {
        ChunkScript script({Filled(30, 0), std::nullopt, Filled(30, 30)});
        Bytes buffer(60);
        EXPECT_EQ(RunLogReadLoop(60, buffer, session, panel, script.Reader()), LogReadOutcome::Failed);
        EXPECT_EQ(script.requests, 2);
        EXPECT_EQ(ProgressText(), "50%");
    }
    {
        ChunkScript script({Filled(30, 0), Filled(30, 30)});
        Bytes buffer(60);
        panel.SetText(&PanelValues::m_LogProgressText, "");
        running.Clear();
        EXPECT_EQ(RunLogReadLoop(60, buffer, session, panel, script.Reader()), LogReadOutcome::Stopped);
        EXPECT_EQ(script.requests, 1);  // the flag is read after each chunk
        EXPECT_EQ(ProgressText(), "50%");
    }
}

TEST_F(LogReadLoopTest, NeverStoresPastTheBuffer)
{
    // Size larger than the buffer: refused before any request.
    {
        ChunkScript script({Filled(10, 0)});
        Bytes buffer(10);
        EXPECT_EQ(RunLogReadLoop(11, buffer, session, panel, script.Reader()), LogReadOutcome::TooLarge);
        EXPECT_EQ(script.requests, 0);
    }
    // A last chunk running past the end of a full-size log: what fits is kept,
    // the rest lies beyond the size anyway. Exact-size allocation for ASan.
    {
        ChunkScript script({Filled(60, 0), Filled(62, 60)});
        auto storage = std::make_unique<std::uint8_t[]>(100);
        std::span<std::uint8_t> buffer(storage.get(), 100);
        EXPECT_EQ(RunLogReadLoop(100, buffer, session, panel, script.Reader()), LogReadOutcome::Complete);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), Filled(100, 0).begin()));
    }
    // A reader claiming more than a reply can carry is a failed exchange.
    {
        Bytes buffer(1000);
        const LogChunkReader liar = [](std::uint8_t*, std::uint32_t& length) {
            length = 63;
            return true;
        };
        EXPECT_EQ(RunLogReadLoop(1000, buffer, session, panel, liar), LogReadOutcome::Failed);
    }
}

TEST(LogProgressPercentTest, UsesUnsignedThirtyTwoBitArithmetic)
{
    EXPECT_EQ(LogProgressPercent(37, 100), 37u);
    EXPECT_EQ(LogProgressPercent(1, 3), 33u);
    EXPECT_EQ(LogProgressPercent(4'000'062, 4'000'000), 100u);
    EXPECT_EQ(LogProgressPercent(62, 1), 6200u);
}

} // namespace
} // namespace tolvane
