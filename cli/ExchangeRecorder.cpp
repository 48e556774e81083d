/*
 * Follows each command exchange from its write to the read that ends it. Write notes the request
 * as pending, Read judges the reply, and Settle books the outcome and clears the pending request,
 * so one request is booked once at most. The connections share a single account with the recorder,
 * which therefore sums up everything since the last Restart, across reopened connections.
 */
#include "cli/ExchangeRecorder.h"

#include <optional>

#include "device/CHidDevice.h"
#include "device/Commands.h"

namespace tolvane::cli {

namespace {

constexpr std::size_t kReportIdBytes = 1;  // output reports carry the report ID first
constexpr std::size_t kWordBytes = 4;

class RecordingConnection : public HidConnection {
public:
    RecordingConnection(std::unique_ptr<HidConnection> inner, std::shared_ptr<ExchangeAccount> account)
        : inner_(std::move(inner)), account_(std::move(account))
    {
    }

    int Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override
    {
        // Must come before pending_ is replaced, or the unanswered request would vanish without
        // being counted as a failure.
        Settle(ExchangeResult::NoReply);  // a request whose reply was never read
        // The length must reach past the payload byte, which sits one place later than in the
        // frame because of the report ID. A shorter report is still sent, but opens no exchange
        // and enters no count.
        if (report != nullptr && length > kReportIdBytes + kFramePayloadByte) {
            Pending pending;
            pending.code = report[kReportIdBytes + kFrameCodeByte];
            pending.firstPayloadByte = report[kReportIdBytes + kFramePayloadByte];
            pending_ = pending;
            // Counted before the write, so a request whose write fails appears in sent as well as
            // in the failures.
            ++account_->sent[pending.code];
        }
        const int written = inner_->Write(report, length, timeoutMs);
        if (written < 0) {
            Settle(ExchangeResult::Failed);
        }
        return written;
    }

    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        const int read = inner_->Read(report, capacity, timeoutMs);
        if (read == 0) {
            Settle(ExchangeResult::NoReply);
        } else if (read < 0) {
            Settle(ExchangeResult::Failed);
        } else {
            const auto length = static_cast<std::size_t>(read);
            const std::uint8_t echo = length > kReplyEchoByte ? report[kReplyEchoByte] : 0;
            if (pending_ && echo == pending_->code) {
                // Builds the word with the lowest byte first; bytes beyond the reply's end count
                // as 0. Data bytes 34 12 00 00 (hex) give 0x1234, and so does a reply that ends
                // after 34 12.
                std::uint32_t word = 0;
                for (std::size_t k = 0; k < kWordBytes; ++k) {
                    const std::size_t at = kReplyDataByte + k;
                    const std::uint32_t byte = at < length ? report[at] : 0;
                    word |= byte << (8 * k);
                }
                // The word has to be stored before Settle, which resets pending_ and with it the
                // code used as index.
                account_->lastReplyWord[pending_->code] = word;
                Settle(ExchangeResult::Answered);
            } else {
                Settle(ExchangeResult::WrongEcho);
            }
        }
        return read;
    }

    // Draining leaves a pending request open; the next read, write or the destructor settles it.
    void DrainInput() override { inner_->DrainInput(); }
    int LastError() const override { return inner_->LastError(); }

    // Books a last request that was never read, since no later write will do it.
    ~RecordingConnection() override { Settle(ExchangeResult::NoReply); }

private:
    struct Pending {
        std::uint8_t code = 0;
        std::uint8_t firstPayloadByte = 0;
    };

    void Settle(ExchangeResult result)
    {
        // Nothing pending is normal here: a second read after one request, or a write after an
        // answered exchange, changes no count.
        if (!pending_) {
            return;
        }
        ExchangeAccount& account = *account_;
        if (result == ExchangeResult::Answered) {
            ++account.answered[pending_->code];
            if (pending_->code == command::SelectFlashModule) {
                account.flashModulesSelected.push_back(pending_->firstPayloadByte);
            }
        } else {
            // The count goes on after the list is full: 70 failures give failureCount 70 and 64
            // entries.
            ++account.failureCount;
            if (account.failures.size() < kMaxFailuresKept) {
                account.failures.push_back({pending_->code, pending_->firstPayloadByte, result});
            }
        }
        pending_.reset();
    }

    std::unique_ptr<HidConnection> inner_;
    std::shared_ptr<ExchangeAccount> account_;
    std::optional<Pending> pending_;
};

} // namespace

std::vector<HidInterfaceInfo> ExchangeRecorder::Enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    return inner_.Enumerate(vendorId, productId);
}

std::unique_ptr<HidConnection> ExchangeRecorder::Open(const std::string& path, int* error)
{
    std::unique_ptr<HidConnection> connection = inner_.Open(path, error);
    if (!connection) {
        return nullptr;
    }
    // Restart assigns into this same account object, so connections already open go on recording
    // into the emptied account.
    return std::make_unique<RecordingConnection>(std::move(connection), account_);
}

const char* ExchangeResultText(ExchangeResult result)
{
    switch (result) {
    case ExchangeResult::Answered: return "answered";
    case ExchangeResult::WrongEcho: return "a reply with another code";
    case ExchangeResult::NoReply: return "no reply in time";
    case ExchangeResult::Failed: return "a device error";
    }
    return "a device error";
}

} // namespace tolvane::cli
