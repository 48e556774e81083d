#include "service/CycleRequests.h"
#include "servicelog/LogDownload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileDescriptor.h"
#include "common/SystemReason.h"

#include "device/Commands.h"
#include "servicelog/LogReadLoop.h"
#include "servicelog/LogTrailer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TesterFixture.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Neighbouring bytes differ by 7 (seed 1 gives 1, 8, 15), and the values repeat only after 256
// bytes, so a lost, doubled or shifted chunk changes the content. Different seeds keep two logs
// apart.
Bytes Pattern(std::size_t size, unsigned seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

// The block a download appends: the log bytes, then the trailer 3, 75, 0 and
// eighteen zero words.
std::string Block(const Bytes& log)
{
    std::string block(log.begin(), log.end());
    // The length 3 is given because the literal holds a zero byte, at which a plain C string would
    // end. The eighteen words are 72 bytes, so the trailer is 75 bytes long and a log of 150 bytes
    // makes a block of 225.
    block += std::string("\x03\x4B\x00", 3) + std::string(72, '\0');
    return block;
}

class LogDownloadJobTest : public testing::TesterFixture {
protected:
    void SetUp() override
    {
        TesterFixture::SetUp();
        ASSERT_TRUE(Connect());
        // With this flag down the job takes the window for closing and ends as Stopped.
        running.Raise();
        UseLogPath(folder.File("service.log"));
        // Takes the place of the real pause: it notes the length and the text shown at that
        // moment. Without it "Fertig" could not be checked, since the text is emptied before the
        // job returns.
        panel.Run().pacer = [this](Milliseconds pause) {
            pauses.push_back(pause);
            textsDuringPause.push_back(ProgressText());
        };
    }

    void UseLogPath(const std::string& path)
    {
        panel.SetTexts([&](PanelValues& v) { v.m_LogPath = path; });
    }
    void Request(const Bytes& log)
    {
        tester.SetLog(log);
        requests.log.Raise();
    }
    std::string ProgressText() const { return panel.Text(&PanelValues::m_LogProgressText); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : panel.messages) {
            texts.push_back(m.text);
            EXPECT_EQ(m.caption, "");
        }
        return texts;
    }

    testing::TempFolder folder;
    // One entry for each pause, in the same order as the pauses.
    std::vector<std::string> textsDuringPause;
};

TEST_F(LogDownloadJobTest, TwoDownloadsAppendTwoBlocksAndClearTheLog)
{
    const Bytes first = Pattern(150, 1);
    const Bytes second = Pattern(7, 9);
    Request(first);
    EXPECT_EQ(CycleLogDownload(session, requests, panel, panel).logBytes, 150u);
    Request(second);
    const LogJobOutcome outcome = CycleLogDownload(session, requests, panel, panel);
    EXPECT_EQ(outcome.end, LogJobEnd::Done);
    EXPECT_EQ(outcome.logBytes, 7u);
    EXPECT_EQ(outcome.path, folder.File("service.log"));

    EXPECT_EQ(folder.Read("service.log"), Block(first) + Block(second));
    EXPECT_EQ(tester.LogClears(), 2u);
    EXPECT_TRUE(tester.Log().empty());
    EXPECT_FALSE(requests.log.IsRaised());
    EXPECT_TRUE(Messages().empty());
    // "Fertig" stays for the pause, then text and bar are emptied.
    EXPECT_EQ(pauses, (std::vector<Milliseconds>{Milliseconds{500}, Milliseconds{500}}));
    EXPECT_EQ(textsDuringPause, (std::vector<std::string>{"Fertig", "Fertig"}));
    EXPECT_EQ(ProgressText(), "");
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 0);
    EXPECT_TRUE(panel.PanelUpdateRequested());
    // The clear comes only after the block was written.
    const auto codes = tester.CommandCodes();
    EXPECT_EQ(codes.back(), command::ClearLog);
}

TEST_F(LogDownloadJobTest, LastChunkPastTheReportedSizeIsCut)
{
    const Bytes held = Pattern(130, 3);
    Request(held);
    tester.SetReportedLogSize(100);
    CycleLogDownload(session, requests, panel, panel);
    EXPECT_EQ(folder.Read("service.log"), Block(Bytes(held.begin(), held.begin() + 100)));
}

TEST_F(LogDownloadJobTest, SingleChunkShowsNoPercentageAndAFailedClearKeepsTheLog)
{
    panel.SetText(&PanelValues::m_LogProgressText, "earlier");
    const Bytes log = Pattern(40, 5);
    Request(log);
    tester.InjectFault(command::ClearLog, 1, tester::Fault::NoReply);
    const LogJobOutcome outcome = CycleLogDownload(session, requests, panel, panel);

    EXPECT_EQ(outcome.end, LogJobEnd::Failed);
    EXPECT_EQ(outcome.failedStep, LogJobStep::ClearLog);
    EXPECT_EQ(outcome.message, "Can't clear LOG");
    EXPECT_EQ(outcome.path, folder.File("service.log"));  // the block is in the file
    EXPECT_EQ(Messages(), std::vector<std::string>{"Can't clear LOG"});
    EXPECT_EQ(folder.Read("service.log"), Block(log));
    EXPECT_EQ(tester.Log(), log);
    EXPECT_EQ(ProgressText(), "earlier");
    EXPECT_EQ(panel.Progress(ProgressRow::Log), 100);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(LogDownloadJobTest, RequestIsTakenOnlyWithAKnownSize)
{
    // No request: the size is asked for (it drives the log buttons), nothing else.
    tester.SetLog(Pattern(10, 0));
    EXPECT_EQ(CycleLogDownload(session, requests, panel, panel).end, LogJobEnd::NothingToDo);
    EXPECT_EQ(tester.CommandCodes(), std::vector<std::uint8_t>{command::ReadLogSize});
    EXPECT_TRUE(session.LogAvailable.IsRaised());

    // Size query fails: the request waits for a later cycle.
    requests.log.Raise();
    tester.InjectFault(command::ReadLogSize, 1, tester::Fault::NoReply);
    const LogJobOutcome unknownSize = CycleLogDownload(session, requests, panel, panel);
    EXPECT_EQ(unknownSize.end, LogJobEnd::Failed);
    EXPECT_EQ(unknownSize.failedStep, LogJobStep::SizeQuery);
    EXPECT_TRUE(requests.log.IsRaised());
    EXPECT_FALSE(std::filesystem::exists(folder.File("service.log")));

    // Empty log: consumed silently, no file touched.
    tester.SetLog({});
    const LogJobOutcome empty = CycleLogDownload(session, requests, panel, panel);
    EXPECT_EQ(empty.end, LogJobEnd::NothingToDo);
    EXPECT_EQ(empty.logBytes, 0u);
    EXPECT_FALSE(requests.log.IsRaised());
    EXPECT_FALSE(std::filesystem::exists(folder.File("service.log")));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(tester.CommandCount(command::ReadLogChunk), 0u);
}

TEST_F(LogDownloadJobTest, BrokenOrStoppedTransferLeavesFileAndLog)
{
    folder.Write("service.log", "old blocks");
    const Bytes log = Pattern(200, 2);

    Request(log);
    tester.InjectFault(command::ReadLogChunk, 2, tester::Fault::NoReply);
    const LogJobOutcome broken = CycleLogDownload(session, requests, panel, panel);
    EXPECT_EQ(broken.end, LogJobEnd::Failed);
    EXPECT_EQ(broken.failedStep, LogJobStep::ReadLog);
    EXPECT_EQ(broken.path, "");
    EXPECT_EQ(ProgressText(), "31%");  // 62 of 200 bytes, kept as it was

    Request(log);
    running.Clear();  // the window is closing
    EXPECT_EQ(CycleLogDownload(session, requests, panel, panel).end, LogJobEnd::Stopped);
    EXPECT_EQ(tester.CommandCount(command::ReadLogChunk), 3u);  // stopped after one chunk

    EXPECT_EQ(folder.Read("service.log"), "old blocks");
    EXPECT_EQ(tester.Log(), log);
    EXPECT_EQ(tester.LogClears(), 0u);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(requests.log.IsRaised());

    // A file that was not there is not left behind, empty, either way.
    UseLogPath(folder.File("new.log"));
    running.Raise();
    Request(log);
    tester.InjectFault(command::ReadLogChunk, 2, tester::Fault::NoReply);
    EXPECT_EQ(CycleLogDownload(session, requests, panel, panel).end, LogJobEnd::Failed);
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.log"))) << "failed";
    Request(log);
    running.Clear();
    EXPECT_EQ(CycleLogDownload(session, requests, panel, panel).end, LogJobEnd::Stopped);
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.log"))) << "stopped";
}

// Only a regular file takes a block. Anything else under the chosen name is
// refused at once, without waiting on it, following it or writing into it.
TEST_F(LogDownloadJobTest, FileFailuresAreShownAndKeepTheLog)
{
    const Bytes log = Pattern(100, 4);
    ASSERT_EQ(mkfifo(folder.File("pipe.log").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder.log"));
    testing::TempFolder elsewhere;
    elsewhere.Write("kept.log", "old blocks");
    std::filesystem::create_symlink(elsewhere.File("kept.log"), folder.File("link.log"));
    std::filesystem::create_symlink(elsewhere.File("new.log"), folder.File("dangling.log"));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {folder.File("missing/service.log"), "Can't open file *.log|*.bin"},
        {"/dev/full", "Can't open file *.log|*.bin"},
        {folder.File("pipe.log"), "Can't open file *.log|*.bin"},
        {folder.File("folder.log"), "Can't open file *.log|*.bin"},
        {folder.File("link.log"), "Can't open file *.log|*.bin"},
        {folder.File("dangling.log"), "Can't open file *.log|*.bin"},
    };
    for (const Case& c : cases) {
        panel.messages.clear();
        UseLogPath(c.path);
        Request(log);
        const LogJobOutcome outcome = CycleLogDownload(session, requests, panel, panel);
        EXPECT_EQ(outcome.end, LogJobEnd::Failed) << c.path;
        EXPECT_EQ(outcome.failedStep, LogJobStep::OpenFile) << c.path;
        EXPECT_EQ(outcome.message, c.message) << c.path;
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << c.path;
        EXPECT_EQ(tester.Log(), log) << c.path;
        EXPECT_EQ(tester.LogClears(), 0u) << c.path;
        EXPECT_FALSE(requests.log.IsRaised()) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(folder.File("pipe.log")));
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("folder.log")));
    EXPECT_EQ(elsewhere.Read("kept.log"), "old blocks") << "written through a link";
    EXPECT_FALSE(std::filesystem::exists(elsewhere.File("new.log"))) << "created through a dangling link";
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.log")));
}

// A disk that fills up part-way through the block (a file size limit stands in
// for it): the message, the log kept, and no partial block left in the file.
TEST_F(LogDownloadJobTest, PartlyWrittenBlockIsCutBack)
{
    folder.Write("service.log", "old blocks");
    const Bytes log = Pattern(5000, 8);
    Request(log);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 1000;
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    CycleLogDownload(session, requests, panel, panel);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(Messages(), std::vector<std::string>{"Can't write file " + folder.File("service.log")});
    EXPECT_EQ(folder.Read("service.log"), "old blocks");
    EXPECT_EQ(tester.Log(), log);
    EXPECT_EQ(tester.LogClears(), 0u);
}

// Standard output (read-log -) as a pipe: the block goes out as its reader
// takes it; a reader that takes nothing, or a stop while it does, gives the
// write up instead of holding the job, and the tester keeps its log.
TEST_F(LogDownloadJobTest, APipeItsReaderDoesNotEmptyNeverHoldsTheJob)
{
    const Bytes log = Pattern(300'000, 5);  // far more than a pipe holds
    struct Pipe {
        FileDescriptor reader;
        FileDescriptor writer;
    };
    const auto makePipe = [] {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
    };
    const auto download = [&](const Pipe& to) {
        tester.SetLog(log);
        return LogDownloadJob(session, LogRequest{"-", to.writer.Get()}, panel);
    };

    // A reader that takes it all: the whole block, then the log is cleared.
    {
        const Pipe to = makePipe();
        std::string got;
        std::thread reading([&] {
            char chunk[4096];
            while (got.size() < log.size() + kLogTrailerLength) {
                const ssize_t n = read(to.reader.Get(), chunk, sizeof chunk);
                if (n <= 0) {
                    break;
                }
                got.append(chunk, static_cast<std::size_t>(n));
            }
        });
        const LogJobOutcome outcome = download(to);
        reading.join();
        EXPECT_EQ(outcome.end, LogJobEnd::Done);
        EXPECT_TRUE(got == Block(log)) << got.size() << " bytes";
        EXPECT_EQ(tester.LogClears(), 1u);
    }

    // A reader that takes nothing: given up once the stall limit has passed.
    {
        const Pipe to = makePipe();
        panel.Run().streamStallLimit = std::chrono::milliseconds(50);
        const LogJobOutcome outcome = download(to);
        EXPECT_EQ(outcome.end, LogJobEnd::Failed);
        EXPECT_EQ(outcome.failedStep, LogJobStep::WriteFile);
        EXPECT_EQ(outcome.reason, SystemReason(EAGAIN));
        EXPECT_EQ(Messages(), std::vector<std::string>{"Can't write file -"});
        EXPECT_EQ(tester.Log(), log);
        EXPECT_EQ(tester.LogClears(), 1u) << "not cleared again";
    }

    // A stop while the pipe is full: the job ends as stopped, the log kept.
    {
        const Pipe to = makePipe();
        panel.messages.clear();
        panel.Run().streamStallLimit = kStreamStallLimit;
        const int capacity = fcntl(to.reader.Get(), F_GETPIPE_SZ);
        ASSERT_GT(capacity, 0);
        std::thread stopping([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            int held = 0;
            while ((ioctl(to.reader.Get(), FIONREAD, &held) != 0 || held < capacity) &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            running.Clear();  // as a signal's stop does
        });
        const LogJobOutcome outcome = download(to);
        stopping.join();
        running.Raise();
        EXPECT_EQ(outcome.end, LogJobEnd::Stopped);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(tester.Log(), log);
        EXPECT_EQ(tester.LogClears(), 1u) << "not cleared again";
    }
}

TEST_F(LogDownloadJobTest, LogTooLargeForTheBufferIsRefused)
{
    Request(Pattern(100, 0));
    tester.SetReportedLogSize(kLogBufferSize + 1);
    EXPECT_EQ(CycleLogDownload(session, requests, panel, panel).failedStep, LogJobStep::TooLarge);
    EXPECT_EQ(Messages(), std::vector<std::string>{"LOG too large"});
    EXPECT_EQ(tester.CommandCount(command::ReadLogChunk), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.File("service.log")));
    EXPECT_EQ(tester.LogClears(), 0u);
}

// The largest log there is, with a last chunk that runs past the end of the
// buffer: stored up to the buffer's end only (AddressSanitizer watches).
TEST_F(LogDownloadJobTest, FullSizeLogWithAnOvershootingLastChunk)
{
    Bytes held = Pattern(kLogBufferSize + 50, 6);
    Request(held);
    tester.SetReportedLogSize(kLogBufferSize);
    CycleLogDownload(session, requests, panel, panel);
    held.resize(kLogBufferSize);
    EXPECT_TRUE(folder.Read("service.log") == Block(held));
    EXPECT_EQ(tester.LogClears(), 1u);
}

} // namespace
} // namespace tolvane
