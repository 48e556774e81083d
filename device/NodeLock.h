#pragma once
// This program's exclusive hold on a device node, so that one program at a
// time talks to a tester: flock(LOCK_EX | LOCK_NB) on a descriptor of our own
// on the node, never read from or written to.
//
// flock rather than fcntl record locks: a record lock is dropped as soon as the
// process closes any descriptor of the node, which hidapi does on every
// reconnect. A flock lock belongs to our descriptor alone; the kernel drops it
// when that closes, also when the program crashes or is killed, so nothing is
// ever left to clean up. Opening the node is all it takes, so it works between
// the programs of one user and of two users alike (both need access to the
// node to use the tester anyway).
//
// The holder is named from /proc/locks (its pid, matched by the node's device
// and inode) and /proc/PID/comm (its program).
//
// Under umockdev the emulated node is a pty of the testbed; every program
// under one testbed opens that same pty, so the lock keeps them apart exactly
// as on a real node.
//
// Worker thread only (the device object's backend uses it).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/TesterHolder.h"

namespace tolvane {

class NodeLock;

struct NodeLockResult {
    std::unique_ptr<NodeLock> lock;      // set when taken
    std::optional<TesterHolder> heldBy;  // set when another program holds the node
    int error = 0;                       // otherwise: why the node could not be opened
};

class NodeLock {
public:
    // Opens the node (non-blocking, close-on-exec, never our controlling
    // terminal) and tries the lock once; never waits.
    static NodeLockResult Take(const std::string& path);

    ~NodeLock();
    NodeLock(const NodeLock&) = delete;
    NodeLock& operator=(const NodeLock&) = delete;

    // The node now at path is the one we hold (a node that was removed and made
    // anew under the same name is another node, with a lock of its own).
    bool IsNodeAt(const std::string& path) const;

private:
    explicit NodeLock(int fd) : fd_(fd) {}
    int fd_;
};

// Who holds the node now, read from /proc/locks without taking the lock (so
// a program that claims it at this moment is never turned away): nothing
// when nobody holds it, or when the node cannot be opened or its holder is
// not listed.
std::optional<TesterHolder> NodeHolder(const std::string& path);

// The pid of the process whose flock lock is on the file with this device and
// inode, from the text of /proc/locks; nothing when no such lock is listed.
std::optional<int> FindFlockHolder(std::string_view procLocks, unsigned deviceMajor, unsigned deviceMinor,
                                   std::uint64_t inode);

} // namespace tolvane
