// One program per tester: the node lock (taken once, named, let go by the
// kernel however its holder ends), and the device object's claim, which keeps a
// tester from poll to poll and counts a tester held elsewhere as not found.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/CHidDevice.h"
#include "device/NodeLock.h"
#include "device/TesterHolder.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

using testing::TempFolder;
using tester::InProcessHid;
using tester::VirtualTester;

// The kernel ends comm with a newline, which has to go before the name can equal
// TesterHolder::program. The loop asks empty() first because back() on an empty string is
// undefined.
std::string OwnProgram()
{
    std::string name = TempFolder::ReadFile("/proc/self/comm");
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// --- naming the holder ---

TEST(FindFlockHolderTest, PicksTheFlockLockOfThatFileOnly)
{
    // An empty holder means that the lock table names nobody for the file.
    struct Case {
        const char* what;
        const char* locks;
        std::optional<int> holder;
    };
    // The file: device 00:1a (hex), inode 1234.
    const std::vector<Case> cases = {
        {"its lock", "1: FLOCK  ADVISORY  WRITE 4711 00:1a:1234 0 EOF\n", 4711},
        {"among others", "1: POSIX  ADVISORY  WRITE 10 08:02:99 0 EOF\n2: FLOCK  ADVISORY  WRITE 12 00:1a:1234 0 EOF\n",
         12},
        {"last line without end", "1: FLOCK  ADVISORY  WRITE 4711 00:1a:1234 0 EOF", 4711},
        {"a waiter is no holder", "1: -> FLOCK  ADVISORY  WRITE 77 00:1a:1234 0 EOF\n", std::nullopt},
        {"a record lock of the file", "1: POSIX  ADVISORY  WRITE 10 00:1a:1234 0 EOF\n", std::nullopt},
        {"another inode", "1: FLOCK  ADVISORY  WRITE 4711 00:1a:12345 0 EOF\n", std::nullopt},
        {"another device", "1: FLOCK  ADVISORY  WRITE 4711 00:1b:1234 0 EOF\n", std::nullopt},
        {"device numbers are hex", "1: FLOCK  ADVISORY  WRITE 4711 00:26:1234 0 EOF\n", std::nullopt},
        {"no pid", "1: FLOCK  ADVISORY  WRITE x 00:1a:1234 0 EOF\n", std::nullopt},
        {"cut short", "1: FLOCK  ADVISORY  WRITE 4711\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // Device numbers are compared as hex and the inode as decimal: 00:26 is minor 38, not the
        // 26 that 0x1a stands for. Inode 12345 begins with 1234, so a match on the leading digits
        // alone would fail that row.
        EXPECT_EQ(FindFlockHolder(c.locks, 0x00, 0x1a, 1234), c.holder) << c.what;
    }
}

TEST(HolderNoticeTest, SaysEachHoldingPeriodOnce)
{
    const std::optional<TesterHolder> free;
    const TesterHolder window{4711, "tolvane"};
    const TesterHolder script{815, "tolvane-cli"};
    const TesterHolder unknown{};
    // An empty said means that this poll has nothing to print.
    struct Step {
        std::optional<TesterHolder> heldBy;
        std::optional<std::string> said;
    };
    // The order of the rows is the test. Pid 815 straight after 4711 is a new period although the
    // tester was never free in between, and the same 815 is announced again once a free poll has
    // ended its period. A holder without a pid continues a running period, but after a free poll
    // it opens one, with the line that has no brackets.
    const std::vector<Step> steps = {
        {free, std::nullopt},
        {window, "the tester is in use by another program (pid 4711, tolvane)"},
        {window, std::nullopt},
        {unknown, std::nullopt},  // the pid could not be read this time: still the same period
        {window, std::nullopt},
        {script, "the tester is in use by another program (pid 815, tolvane-cli)"},
        {free, std::nullopt},
        {script, "the tester is in use by another program (pid 815, tolvane-cli)"},
        {free, std::nullopt},
        {unknown, "the tester is in use by another program"},
    };
    // One object serves all the steps, since what it says depends on the holders it was given
    // before.
    HolderNotice notice;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(notice.Next(steps[i].heldBy), steps[i].said) << "step " << i;
    }
    // Without a program name the comma goes too, and the pid stands alone in the brackets.
    EXPECT_EQ(InUseLine({4711, ""}), "the tester is in use by another program (pid 4711)");
    // A process names itself: its name is printed escaped.
    EXPECT_EQ(InUseLine({4711, "evil\x1b]0;x\x07\n"}),
              "the tester is in use by another program (pid 4711, evil\\x1b]0;x\\x07\\n)");
}

// --- the node lock ---

class NodeLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        // An ordinary empty file stands in for the device node; flock works on it just the same.
        folder.Write("hidraw0", "");
    }
    TempFolder folder;
    // Initialised from folder, so it must stay declared after it: members are built in the order
    // of their declaration.
    std::string node = folder.File("hidraw0");
};

TEST_F(NodeLockTest, OneHolderAtATimeNamedByPidAndProgram)
{
    // The result owns the lock, so first has to stay alive while the second attempt is made.
    NodeLockResult first = NodeLock::Take(node);
    ASSERT_TRUE(first.lock);
    EXPECT_FALSE(first.heldBy);

    // Another descriptor of the node: another program as far as the lock goes.
    NodeLockResult second = NodeLock::Take(node);
    EXPECT_FALSE(second.lock);
    ASSERT_TRUE(second.heldBy);
    // Both descriptors belong to this process, so the holder that is named is the test itself.
    EXPECT_EQ(second.heldBy->pid, getpid());
    EXPECT_EQ(second.heldBy->program, OwnProgram());

    first.lock.reset();
    // The temporary result dies at the end of this statement and takes its lock with it.
    EXPECT_TRUE(NodeLock::Take(node).lock);
}

TEST_F(NodeLockTest, AKilledHolderLeavesNoLockBehind)
{
    // Through the pipe the child reports that it has tried the lock. Without that, the parent
    // could ask first and find the node free.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stays in scope until the signal comes. SIGKILL runs no destructor, so only the kernel
        // can release this lock.
        const NodeLockResult held = NodeLock::Take(node);
        const char mark = held.lock ? 'y' : 'n';
        (void)!write(ready[1], &mark, 1);
        pause();
        // Leaves without returning into the test runner, which would otherwise carry on with the
        // remaining tests in the child as well.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies before it writes gives end of file
    // here instead of a read that never returns.
    close(ready[1]);
    char mark = 0;
    ASSERT_EQ(read(ready[0], &mark, 1), 1);
    close(ready[0]);
    ASSERT_EQ(mark, 'y');

    const NodeLockResult whileHeld = NodeLock::Take(node);
    ASSERT_TRUE(whileHeld.heldBy);
    EXPECT_EQ(whileHeld.heldBy->pid, child);

    kill(child, SIGKILL);
    int status = 0;
    // Once waitpid has returned, the child's descriptors are closed, so the next attempt does not
    // race with its exit.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(NodeLock::Take(node).lock);
}

TEST_F(NodeLockTest, ANodeMadeAnewUnderTheSameNameIsAnotherNode)
{
    // Kept to the end of the test, so the lock on the removed file still exists when the new file
    // of the same name is locked below.
    NodeLockResult held = NodeLock::Take(node);
    ASSERT_TRUE(held.lock);
    EXPECT_TRUE(held.lock->IsNodeAt(node));
    std::remove(node.c_str());
    EXPECT_FALSE(held.lock->IsNodeAt(node));
    folder.Write("hidraw0", "");
    EXPECT_FALSE(held.lock->IsNodeAt(node));
    EXPECT_TRUE(NodeLock::Take(node).lock);  // the new node is free

    // A node that does not exist gives neither a lock nor a holder, only the error, so a caller
    // can tell it from one in use. It also shows that Take does not create the file.
    const NodeLockResult missing = NodeLock::Take(folder.File("hidraw9"));
    EXPECT_FALSE(missing.lock);
    EXPECT_FALSE(missing.heldBy);
    EXPECT_EQ(missing.error, ENOENT);
}

// --- the device object's claim ---

// The in-process bus with a real node lock per interface (a file each), so
// that two device objects in this process compete as two programs would.
class LockingBus : public HidBackend {
public:
    // Keeps references only: the bus and the folder must outlive this object.
    LockingBus(InProcessHid& bus, const TempFolder& nodes) : bus_(bus), nodes_(nodes) {}

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        if (failedScans > 0) {
            --failedScans;
            return {};  // as a scan that another device's coming or going broke off
        }
        return bus_.Enumerate(vendorId, productId);
    }
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override
    {
        ++opens;
        return bus_.Open(path, error);
    }
    HidClaimResult Claim(const std::string& path) override
    {
        ++claims;
        const std::string node = nodes_.File(path);
        std::ofstream(node, std::ios::app).flush();
        NodeLockResult taken = NodeLock::Take(node);
        HidClaimResult result;
        result.heldBy = taken.heldBy;
        result.error = taken.error;
        if (taken.lock) {
            result.claim = std::make_unique<Held>(std::move(taken.lock), node);
        }
        return result;
    }

    unsigned opens = 0;
    unsigned claims = 0;
    unsigned failedScans = 0;  // the next scans that list nothing

private:
    struct Held : HidClaim {
        Held(std::unique_ptr<NodeLock> lock, std::string node) : lock_(std::move(lock)), node_(std::move(node)) {}
        bool Covers(const std::string&) const override { return lock_->IsNodeAt(node_); }
        bool NodeStillThere(const std::string&) const override { return lock_->IsNodeAt(node_); }
        std::unique_ptr<NodeLock> lock_;
        std::string node_;
    };
    InProcessHid& bus_;
    const TempFolder& nodes_;
};

class DeviceClaimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(nodes.Path().empty());
        hid.Attach(tester);
    }
    // The order matters: the buses refer to hid and nodes, and the devices to the buses.
    // Destruction runs backwards, so the devices go before what they use.
    TempFolder nodes;
    VirtualTester tester;
    InProcessHid hid;
    LockingBus windowBus{hid, nodes};
    LockingBus scriptBus{hid, nodes};
    // Optional, so that a test can end this program early with reset() while the other one lives
    // on.
    std::optional<CHidDevice> window{std::in_place, windowBus};
    CHidDevice script{scriptBus};
};

TEST_F(DeviceClaimTest, AHeldTesterIsNotFoundAndNeverOpenedUntilItsHolderLetsGo)
{
    for (int poll = 0; poll < 100; ++poll) {
        // The window polls first in each round, so in round 0 it gets the claim and the script
        // meets a held tester from the start.
        ASSERT_TRUE(window->FindDevice());
        EXPECT_FALSE(window->HeldBy());
        ASSERT_FALSE(script.FindDevice()) << "poll " << poll;
        ASSERT_TRUE(script.HeldBy());
        EXPECT_EQ(script.HeldBy()->pid, getpid());
        EXPECT_FALSE(script.PermissionDenied());
    }
    EXPECT_EQ(windowBus.claims, 1u) << "the claim is kept from poll to poll";
    EXPECT_EQ(scriptBus.opens, 0u) << "nothing of the second program reached the tester";
    EXPECT_EQ(script.Connection(), nullptr);

    // Destroying the device object stands for the end of the first program; its claim goes with
    // it.
    window.reset();
    ASSERT_TRUE(script.FindDevice());
    EXPECT_FALSE(script.HeldBy());
    EXPECT_EQ(scriptBus.opens, 1u);
}

TEST_F(DeviceClaimTest, ATesterThatLeftIsLetGoAndTheNextProgramTakesItWhenItComesBack)
{
    ASSERT_TRUE(window->FindDevice());
    tester.Unplug();
    // The poll that misses the tester is the one that lets the claim go. A tester that is absent
    // is not reported as held either.
    EXPECT_FALSE(window->FindDevice());
    EXPECT_FALSE(window->HeldBy());
    tester.Replug();
    // The script asks first after the return, so it wins and the window is now the one refused.
    ASSERT_TRUE(script.FindDevice()) << "the window let go when its tester left";
    EXPECT_FALSE(window->FindDevice());
    ASSERT_TRUE(window->HeldBy());
}

// A scan that lists nothing is no unplug while the node held is still there
// (in an update of several testers a neighbour's power cycle breaks scans
// off): the power-cycle wait must not count such a poll as the unplug.
TEST_F(DeviceClaimTest, AFailedScanLosesNoTesterWhoseNodeIsStillThere)
{
    struct Case {
        const char* what;
        bool unplugged;   // the tester left
        bool nodeGone;    // and its node with it
        bool found;
    };
    const std::vector<Case> cases = {
        {"the tester and its node still there", false, false, true},
        {"the tester left, its node not yet gone", true, false, false},
        {"the node gone", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHidDevice device(scriptBus);
        ASSERT_TRUE(device.FindDevice());
        const std::string node = nodes.File(device.Found()->node);
        if (c.unplugged) {
            tester.Unplug();
        }
        if (c.nodeGone) {
            std::filesystem::remove(node);
        }
        scriptBus.failedScans = 1;
        EXPECT_EQ(device.FindDevice(), c.found);
        EXPECT_EQ(device.Connection() != nullptr, c.found);
        if (c.unplugged) {
            tester.Replug();
        }
        EXPECT_TRUE(device.FindDevice()) << "found at the next scan";
    }
}

TEST_F(DeviceClaimTest, WithTwoTestersTheSecondProgramTakesTheOneNotHeld)
{
    VirtualTester other;
    hid.Attach(other);
    ASSERT_TRUE(window->FindDevice());
    ASSERT_TRUE(script.FindDevice());
    // A holder is reported only when the search ends without a tester; here the held one was
    // passed over for a free one.
    EXPECT_FALSE(script.HeldBy());
    // One opening each: neither program touched the tester of the other.
    EXPECT_EQ(hid.TimesOpened(tester), 1u);
    EXPECT_EQ(hid.TimesOpened(other), 1u);
}

// A program serving the second tester keeps it when the first tester's holder
// lets go: its next poll must not move it over to the tester listed first,
// which another program is about to take.
TEST_F(DeviceClaimTest, AProgramKeepsItsTesterWhenOneListedBeforeItIsLetGo)
{
    VirtualTester other;
    hid.Attach(other);
    ASSERT_TRUE(window->FindDevice());
    ASSERT_TRUE(script.FindDevice());
    window.reset();
    for (int poll = 0; poll < 3; ++poll) {
        ASSERT_TRUE(script.FindDevice()) << "poll " << poll;
    }
    EXPECT_EQ(hid.TimesOpened(tester), 1u) << "the tester let go is never opened by the other program";
    EXPECT_EQ(hid.TimesOpened(other), 4u);
    EXPECT_EQ(scriptBus.claims, 2u) << "the held tester found already taken, then its own once";
}

} // namespace
} // namespace tolvane
