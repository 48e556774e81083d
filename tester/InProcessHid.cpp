#include "tester/InProcessHid.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "device/CHidDevice.h"

namespace tolvane::tester {

// Held by shared_ptr in the list, in connections and in claims, so it lasts as long as its last
// user. The tester is only pointed to and must outlive every use of the slot.
struct InProcessHid::Slot {
    VirtualTester* tester = nullptr;  // nullptr: the unopenable device
    std::mutex model;                 // guards *tester
    std::atomic<unsigned> opens{0};
    std::atomic<bool> claimed{false};  // Claims::OnePerTester: a device object holds it
};

namespace {

constexpr std::string_view kPathPrefix = "inprocess:";
constexpr std::size_t kMaxQueuedReplies = 32;  // like a HID driver, keep only so many unread reports

struct QueuedReply {
    Frame frame;
    bool late;  // the next read gives up before it arrives
};

// One open handle on a tester. The reply queue belongs to the connection and is not covered by the
// model mutex, so a connection must not be used from two threads at once.
class InProcessConnection : public HidConnection {
public:
    InProcessConnection(std::shared_ptr<InProcessHid::Slot> slot, std::shared_ptr<InProcessHid::Record> record)
        : slot_(std::move(slot)), tester_(*slot_->tester), record_(std::move(record))
    {
        ++record_->openConnections;
    }
    ~InProcessConnection() override { --record_->openConnections; }

    int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
    {
        // The timeout is only recorded; neither Write nor Read waits.
        record_->lastWriteTimeoutMs = timeoutMs;
        const std::lock_guard<std::mutex> lock(slot_->model);
        if (!tester_.Present()) {
            return Fail(ENODEV);
        }
        if (report == nullptr || length < 1) {
            return Fail(EINVAL);
        }
        // Report ID first, then the frame.
        Frame request{};
        // Skips the report ID. A 65-byte report fills the 64-byte frame, a shorter one leaves the
        // rest zero, and bytes beyond the frame are dropped.
        std::copy_n(report + 1, std::min(length - 1, request.size()), request.begin());
        const VirtualTester::Answer answer = tester_.Respond(request);
        if (answer.reply) {
            // When 32 replies are waiting, the oldest makes room for the new one.
            if (replies_.size() == kMaxQueuedReplies) {
                replies_.pop_front();
            }
            replies_.push_back({*answer.reply, answer.late});
        }
        // Counts the report ID too, and reports success even when the tester gave no reply.
        return static_cast<int>(length);
    }

    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        record_->lastReadTimeoutMs = timeoutMs;
        // Absence is noticed only once the queue is empty, so replies queued before the tester
        // went away can still be read.
        if (replies_.empty()) {
            const std::lock_guard<std::mutex> lock(slot_->model);
            return tester_.Present() ? 0 : Fail(ENODEV);
        }
        QueuedReply& next = replies_.front();
        // The first read clears the mark and returns 0 like a timeout; the reply stays in front,
        // and the next read delivers it unless the input is drained in between.
        if (next.late) {
            next.late = false;
            return 0;
        }
        // The frame is delivered without a report ID. If capacity is smaller than the frame, the
        // remainder is lost, as the entry is removed whole.
        const std::size_t length = std::min(capacity, next.frame.size());
        std::copy_n(next.frame.begin(), length, report);
        replies_.pop_front();
        return static_cast<int>(length);
    }

    void DrainInput() override { replies_.clear(); }

    int LastError() const override { return lastError_; }

private:
    int Fail(int error)
    {
        lastError_ = error;
        return -1;
    }

    std::shared_ptr<InProcessHid::Slot> slot_;
    VirtualTester& tester_;  // guarded by slot_->model
    std::shared_ptr<InProcessHid::Record> record_;
    std::deque<QueuedReply> replies_;
    int lastError_ = 0;
};

// A device object's hold on one tester of a Claims::OnePerTester bus.
class InProcessClaim final : public HidClaim {
public:
    InProcessClaim(std::shared_ptr<InProcessHid::Slot> slot, std::string path)
        : slot_(std::move(slot)), path_(std::move(path))
    {
    }
    // Frees the tester for the next Claim; the exchange there relies on this being the one place
    // that resets the flag.
    ~InProcessClaim() override { slot_->claimed.store(false); }
    InProcessClaim(const InProcessClaim&) = delete;
    InProcessClaim& operator=(const InProcessClaim&) = delete;

    // An in-process tester keeps its path when it restarts.
    bool Covers(const std::string& path) const override { return path == path_; }

private:
    std::shared_ptr<InProcessHid::Slot> slot_;
    std::string path_;
};

std::string PathOf(std::size_t index) { return std::string(kPathPrefix) + std::to_string(index); }

// The reverse of PathOf: "inprocess:12" gives 12. A missing number, trailing characters as in
// "inprocess:1x" or a number too large for size_t give nullopt.
std::optional<std::size_t> IndexOf(const std::string& path)
{
    if (path.rfind(kPathPrefix, 0) != 0) {
        return std::nullopt;
    }
    std::size_t index = 0;
    const char* first = path.data() + kPathPrefix.size();
    const char* last = path.data() + path.size();
    const auto [end, error] = std::from_chars(first, last, index);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return index;
}

} // namespace

InProcessHid::InProcessHid(Claims claims) : claims_(claims) {}

InProcessHid::~InProcessHid() = default;

// The slot is completed before it enters the list. Its position becomes the tester's path, so
// entries must not be removed or reordered while paths are in use.
void InProcessHid::Attach(VirtualTester& tester)
{
    auto slot = std::make_shared<Slot>();
    slot->tester = &tester;
    const std::lock_guard<std::mutex> lock(slotsMutex_);
    slots_.push_back(std::move(slot));
}

void InProcessHid::AttachUnopenable()
{
    const std::lock_guard<std::mutex> lock(slotsMutex_);
    slots_.push_back(std::make_shared<Slot>());
}

// Returns a shared_ptr, so the slot remains valid after the list's lock is released.
std::shared_ptr<InProcessHid::Slot> InProcessHid::Find(const std::string& path) const
{
    const std::optional<std::size_t> index = IndexOf(path);
    const std::lock_guard<std::mutex> lock(slotsMutex_);
    return index && *index < slots_.size() ? slots_[*index] : nullptr;
}

std::vector<HidInterfaceInfo> InProcessHid::Enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<HidInterfaceInfo> found;
    if (vendorId != kTesterVendorId || productId != kTesterProductId) {
        return found;
    }
    // Works on a copy of the list, so that waiting for a busy tester's model mutex does not block
    // Attach or Find.
    std::vector<std::shared_ptr<Slot>> slots;
    {
        const std::lock_guard<std::mutex> lock(slotsMutex_);
        slots = slots_;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = *slots[i];
        // The unopenable device has no model to ask, so it is listed at each enumeration.
        if (slot.tester == nullptr) {
            found.push_back({PathOf(i), kTesterVendorId, kTesterProductId, std::nullopt, std::nullopt});
            continue;
        }
        const std::lock_guard<std::mutex> lock(slot.model);
        if (slot.tester->OnDiscovery()) {
            found.push_back({PathOf(i), kTesterVendorId, kTesterProductId, std::nullopt, std::nullopt});
        }
    }
    return found;
}

std::unique_ptr<HidConnection> InProcessHid::Open(const std::string& path, int* error)
{
    const auto fail = [error](int code) -> std::unique_ptr<HidConnection> {
        if (error != nullptr) {
            *error = code;
        }
        return nullptr;
    };
    const std::shared_ptr<Slot> slot = Find(path);
    if (!slot) {
        return fail(ENOENT);
    }
    // Counted before the outcome is known: attempts that end in EACCES or ENODEV count as well, an
    // unknown path does not.
    ++slot->opens;
    if (slot->tester == nullptr) {
        return fail(EACCES);
    }
    {
        const std::lock_guard<std::mutex> lock(slot->model);
        if (!slot->tester->Present()) {
            return fail(ENODEV);
        }
    }
    return std::make_unique<InProcessConnection>(slot, record_);
}

// The atomic exchange tests and takes the flag in one step, so of two simultaneous claims on one
// slot only one succeeds. The other is told that this very process is the holder.
HidClaimResult InProcessHid::Claim(const std::string& path)
{
    if (claims_ == Claims::Shared) {
        return HidBackend::Claim(path);
    }
    HidClaimResult result;
    const std::shared_ptr<Slot> slot = Find(path);
    if (!slot) {
        result.error = ENOENT;
    } else if (!slot->claimed.exchange(true)) {
        result.claim = std::make_unique<InProcessClaim>(slot, path);
    } else {
        result.heldBy = TesterHolder{static_cast<int>(getpid()), kInProcessHolder};
    }
    return result;
}

std::optional<TesterHolder> InProcessHid::HeldBy(const std::string& path)
{
    const std::shared_ptr<Slot> slot = Find(path);
    if (claims_ == Claims::Shared || !slot || !slot->claimed.load()) {
        return std::nullopt;
    }
    return TesterHolder{static_cast<int>(getpid()), kInProcessHolder};
}

// A tester that was never attached yields a lock that owns no mutex. While holding a real one, the
// same thread must not enumerate, open, write or read an empty queue on that tester, because
// std::mutex is not recursive and the call would deadlock. The mutex lives in the slot, so let go
// of the lock before the backend is destroyed.
std::unique_lock<std::mutex> InProcessHid::LockTester(const VirtualTester& tester)
{
    std::shared_ptr<Slot> found;
    {
        const std::lock_guard<std::mutex> lock(slotsMutex_);
        for (const std::shared_ptr<Slot>& slot : slots_) {
            if (slot->tester == &tester) {
                found = slot;
                break;
            }
        }
    }
    return found ? std::unique_lock<std::mutex>(found->model) : std::unique_lock<std::mutex>();
}

int InProcessHid::OpenConnections() const { return record_->openConnections.load(); }

unsigned InProcessHid::TimesOpened(const VirtualTester& tester) const
{
    unsigned opens = 0;
    const std::lock_guard<std::mutex> lock(slotsMutex_);
    for (const std::shared_ptr<Slot>& slot : slots_) {
        if (slot->tester == &tester) {
            // Adds up over all slots, since the same tester may have been attached more than once.
            opens += slot->opens.load();
        }
    }
    return opens;
}

int InProcessHid::LastWriteTimeoutMs() const { return record_->lastWriteTimeoutMs.load(); }

int InProcessHid::LastReadTimeoutMs() const { return record_->lastReadTimeoutMs.load(); }

} // namespace tolvane::tester
