#include "tester/InProcessHid.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "device/CHidDevice.h"

namespace tolvane::tester {

namespace {

constexpr std::string_view kPathPrefix = "inprocess:";
constexpr std::size_t kMaxQueuedReplies = 32;  // like a HID driver, keep only so many unread reports

struct QueuedReply {
    Frame frame;
    bool late;  // the next read gives up before it arrives
};

class InProcessConnection : public HidConnection {
public:
    InProcessConnection(VirtualTester& tester, std::shared_ptr<InProcessHid::Record> record)
        : tester_(tester), record_(std::move(record))
    {
        ++record_->openConnections;
    }
    ~InProcessConnection() override { --record_->openConnections; }

    int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
    {
        record_->lastWriteTimeoutMs = timeoutMs;
        if (!tester_.Present()) {
            return Fail(ENODEV);
        }
        if (report == nullptr || length < 1) {
            return Fail(EINVAL);
        }
        // Report ID first, then the frame.
        Frame request{};
        std::copy_n(report + 1, std::min(length - 1, request.size()), request.begin());
        const VirtualTester::Answer answer = tester_.Respond(request);
        if (answer.reply) {
            if (replies_.size() == kMaxQueuedReplies) {
                replies_.pop_front();
            }
            replies_.push_back({*answer.reply, answer.late});
        }
        return static_cast<int>(length);
    }

    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        record_->lastReadTimeoutMs = timeoutMs;
        if (replies_.empty()) {
            return tester_.Present() ? 0 : Fail(ENODEV);
        }
        QueuedReply& next = replies_.front();
        if (next.late) {
            next.late = false;
            return 0;
        }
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

    VirtualTester& tester_;
    std::shared_ptr<InProcessHid::Record> record_;
    std::deque<QueuedReply> replies_;
    int lastError_ = 0;
};

std::string PathOf(std::size_t index) { return std::string(kPathPrefix) + std::to_string(index); }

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

void InProcessHid::Attach(VirtualTester& tester) { entries_.push_back({&tester, 0}); }

void InProcessHid::AttachUnopenable() { entries_.push_back({nullptr, 0}); }

std::vector<HidInterfaceInfo> InProcessHid::Enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<HidInterfaceInfo> found;
    if (vendorId != kTesterVendorId || productId != kTesterProductId) {
        return found;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        VirtualTester* tester = entries_[i].tester;
        if (tester == nullptr || tester->OnDiscovery()) {
            found.push_back({PathOf(i), kTesterVendorId, kTesterProductId});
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
    const std::optional<std::size_t> index = IndexOf(path);
    if (!index || *index >= entries_.size()) {
        return fail(ENOENT);
    }
    Entry& entry = entries_[*index];
    ++entry.opens;
    if (entry.tester == nullptr) {
        return fail(EACCES);
    }
    if (!entry.tester->Present()) {
        return fail(ENODEV);
    }
    return std::make_unique<InProcessConnection>(*entry.tester, record_);
}

int InProcessHid::OpenConnections() const { return record_->openConnections; }

unsigned InProcessHid::TimesOpened(const VirtualTester& tester) const
{
    unsigned opens = 0;
    for (const Entry& entry : entries_) {
        if (entry.tester == &tester) {
            opens += entry.opens;
        }
    }
    return opens;
}

int InProcessHid::LastWriteTimeoutMs() const { return record_->lastWriteTimeoutMs; }

int InProcessHid::LastReadTimeoutMs() const { return record_->lastReadTimeoutMs; }

} // namespace tolvane::tester
