// The journal's entries over a socket of our own: the native protocol's
// bytes, an entry too large for a datagram passed in a sealed memory file,
// and peers that would block a send (a journal that reads nothing, one that
// is gone, none at all): each send ends by its bound and the record stays in
// the file.

#include "history/HistoryJournalSocket.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/FileDescriptor.h"
#include "history/HistoryFile.h"
#include "history/RecordKeeping.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

constexpr std::chrono::milliseconds kShortWait{50};  // the product waits kJournalSendWait

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A journal socket bound at a path in a temporary folder; it reads only
// when asked.
class JournalPeer {
public:
    explicit JournalPeer(const std::filesystem::path& path) : path_(path.string())
    {
        sockaddr_un address = Address(path_);
        socket_ = FileDescriptor(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        EXPECT_EQ(bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
            << std::strerror(errno);
    }

    static sockaddr_un Address(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof(address.sun_path) - 1));
        return address;
    }

    // Sends from another socket until the queue takes no more.
    void FillQueue() const
    {
        FileDescriptor sender(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const sockaddr_un address = Address(path_);
        ASSERT_EQ(connect(sender.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        const std::string filler = "MESSAGE=filler\n";
        while (send(sender.Get(), filler.data(), filler.size(), MSG_DONTWAIT) >= 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
    }

    // The next datagram's bytes and any descriptor passed with it (-1: none).
    std::vector<std::uint8_t> Receive(int& passed) const
    {
        std::vector<std::uint8_t> bytes(1 << 20);
        iovec part{bytes.data(), bytes.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t n = recvmsg(socket_.Get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        EXPECT_GE(n, 0) << std::strerror(errno);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        passed = -1;
        if (const cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr && header->cmsg_type == SCM_RIGHTS) {
            std::memcpy(&passed, CMSG_DATA(header), sizeof(int));
        }
        return bytes;
    }

    void Close() { socket_ = FileDescriptor(); }

private:
    std::string path_;
    FileDescriptor socket_;
};

TEST(HistoryJournalSocket, FieldsInTheNativeProtocol)
{
    const JournalFields fields = {{"MESSAGE", "update done"}, {"TOLVANE_RECORD", "a\nb"}, {"EMPTY", ""}};
    std::vector<std::uint8_t> expected = Bytes("MESSAGE=update done\nTOLVANE_RECORD\n");
    for (const std::uint8_t byte : {3, 0, 0, 0, 0, 0, 0, 0}) {  // the value's length, 64-bit little-endian
        expected.push_back(byte);
    }
    for (const std::uint8_t byte : Bytes("a\nb\nEMPTY=\n")) {
        expected.push_back(byte);
    }
    EXPECT_EQ(JournalDatagram(fields), expected);
}

TEST(HistoryJournalSocket, AnEntryReachesTheJournalWholeInADatagramOrAMemoryFile)
{
    testing::TempFolder folder;
    JournalPeer journal(folder.Path() / "socket");
    struct Case {
        const char* what;
        std::size_t recordBytes;
        bool inMemoryFile;
    } const cases[] = {
        {"a record as the history has them", 3000, false},
        {"larger than a datagram may be", 4 << 20, true},
    };
    for (const Case& c : cases) {
        const JournalFields fields = {{"MESSAGE", "x"}, {"TOLVANE_RECORD", std::string(c.recordBytes, 'r')}};
        ASSERT_EQ(SendThroughJournalSocket(fields, (folder.Path() / "socket").string(), kShortWait), 0) << c.what;
        int passed = -1;
        std::vector<std::uint8_t> received = journal.Receive(passed);
        FileDescriptor memory(passed);
        EXPECT_EQ(memory.IsOpen(), c.inMemoryFile) << c.what;
        if (memory.IsOpen()) {
            EXPECT_TRUE(received.empty()) << c.what;
            EXPECT_NE(fcntl(memory.Get(), F_GET_SEALS) & F_SEAL_WRITE, 0) << c.what << ": sealed";
            received.resize(c.recordBytes + 64);
            const ssize_t n = pread(memory.Get(), received.data(), received.size(), 0);
            received.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        }
        EXPECT_EQ(received, JournalDatagram(fields)) << c.what;
    }
}

TEST(HistoryJournalSocket, NoPeerHoldsASendUp)
{
    testing::TempFolder folder;
    const std::string full = (folder.Path() / "full").string();
    const std::string gone = (folder.Path() / "gone").string();
    JournalPeer reading_nothing(full);
    reading_nothing.FillQueue();
    JournalPeer(gone).Close();  // its socket file stays, nobody behind it
    struct Case {
        const char* what;
        std::string path;
        int result;
    } const cases[] = {
        {"a journal that reads nothing: given up after the wait", full, -ETIMEDOUT},
        {"a socket nobody listens on", gone, -ECONNREFUSED},
        {"no journal at all: nothing to send to", (folder.Path() / "none").string(), 0},
        {"a path too long for a socket", std::string(200, 'p'), -ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendThroughJournalSocket({{"MESSAGE", "x"}}, c.path, kShortWait), c.result) << c.what;
    }
}

TEST(HistoryJournalSocket, AStuckJournalIsToldOnceAndTheFileKeepsEveryRecord)
{
    testing::TempFolder folder;
    const std::string path = (folder.Path() / "socket").string();
    JournalPeer journal(path);
    journal.FillQueue();
    HistoryJournal stuck([&path](const JournalFields& fields) { return SendThroughJournalSocket(fields, path, kShortWait); });
    HistoryRecord record;
    record.time = "2026-12-16T11:52:24Z";
    record.program = HistoryProgram::CommandLine;
    record.job = HistoryJob::Update;
    record.outcome = "done";
    const std::filesystem::path history = folder.Path() / "tolvane";
    EXPECT_EQ(KeepServiceRecord(history, &stuck, record),
              std::vector<std::string>{"the service record was not sent to the journal: Connection timed out"});
    EXPECT_TRUE(KeepServiceRecord(history, &stuck, record).empty());
    EXPECT_EQ(ReadHistoryLines(history).lines.size(), 2u);
}

} // namespace
} // namespace tolvane
