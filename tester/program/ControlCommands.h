#pragma once
// The control protocol of tolvane-tester: one request line in, one answer line
// out, so that a test can steer the virtual testers while its command runs.
// Pure: works on the models through Bench; main thread.
//
// Answers are "ok" or "ok VALUE" on success, "error TEXT" otherwise. Requests
// (numbers decimal or 0x hex; HEX is bytes as hex digits; TARGET is
// bootloader, program or flash):
//   ping                       ok
//   reset                      every tester back to its start setup, on the bus
//                              (one of --arrive-after off it, its arrival timed
//                              from now), openable, faults and transcript cleared
//   select N                   later requests address tester N (0 = first)
//   set FIELD VALUE            hw-revision, serial, bootloader, modules LIST,
//                              flash LIST, chunk-size, reported-log-size N|none,
//                              catalog DIR, restart-absence
//   get FIELD                  hw-revision, serial, bootloader, modules, flash,
//                              present (1 or 0), port (its USB port path, 1-2),
//                              node (its hidraw node; "ok" alone while unplugged)
//   log [HEX]                  the service log (empty without HEX)
//   fault CODE N KIND          the N-th next request with CODE gets KIND
//   held                       replies kept back by held-reply faults now
//   late                       late replies not sent yet
//   release                    sends them (to the nodes they were asked on); ok N
//   clear-faults
//   unplug | replug            the tester is pulled / plugged in (again), also
//                              one that has not arrived yet (--arrive-after)
//   deny-open 1|0              opening its node fails with EACCES / works
//   count CODE                 requests with CODE so far
//   codes                      command codes of the transcript, in order
//   exchanges                  length of the transcript
//   request I | reply I        HEX of the I-th request / reply ("none": no reply)
//   clear-transcript
//   bad-checksums              requests whose checksum byte was wrong
//   received TARGET [MODULE]   HEX of the last completed transfer
//   transfers TARGET           completed transfers
//   log-clears | restarts      how often ClearLog / a restart happened

#include <cstdint>
#include <string>
#include <vector>

#include "tester/VirtualTester.h"

namespace tolvane::tester {

inline constexpr std::size_t kMaxControlLine = 1 << 20;  // a log of up to 512 KiB in hex

// What the control protocol needs of the running testbed.
class Bench {
public:
    virtual ~Bench() = default;
    virtual unsigned TesterCount() const = 0;
    virtual VirtualTester& Tester(unsigned index) = 0;
    // Puts the tester's node on or off the bus as its model's Present() says.
    virtual void FollowPresence(unsigned index) = 0;
    // Opening the tester's node fails with "permission denied" (or works again).
    virtual void DenyOpen(unsigned index, bool denied) = 0;
    virtual void Reset() = 0;
    // Replies of held-reply faults: how many wait, and sending them (those of
    // a node that has left since are dropped); returns how many were sent.
    virtual unsigned HeldReplies() const = 0;
    virtual unsigned ReleaseHeldReplies() = 0;
    // Replies of late-reply faults that are not sent yet.
    virtual unsigned LateReplies() const = 0;
    // Where the tester is as the product finds it: its USB port path and its
    // hidraw node (empty while off the bus); empty where a bench has none.
    virtual std::string PortPath(unsigned /*index*/) const { return {}; }
    virtual std::string NodePath(unsigned /*index*/) const { return {}; }
};

struct ControlSession {
    unsigned selected = 0;
};

std::string ExecuteControlLine(const std::string& line, Bench& bench, ControlSession& session);

std::string ToHex(const std::uint8_t* bytes, std::size_t length);
bool FromHex(const std::string& text, std::vector<std::uint8_t>& bytes);

} // namespace tolvane::tester
