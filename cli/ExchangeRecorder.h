#pragma once
// A HidBackend that passes everything on to the real one and keeps account of
// the command exchanges going through it: per command code how many were sent
// and answered, the data word of the last answer, the flash modules selected,
// and the exchanges that failed. The jobs report little of their outcome
// (a failed update ends quietly, a download's success shows only as "Fertig"
// for a moment); the command line decides its exit status from this account.
//
// An exchange counts as answered when a reply came in time and echoed the
// request's code, the same rule as ExchangeReports.
//
// Same thread rules as the device object: the worker's thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/HidBackend.h"

namespace tolvane::cli {

enum class ExchangeResult { Answered, WrongEcho, NoReply, Failed };

struct FailedExchange {
    std::uint8_t code = 0;
    std::uint8_t firstPayloadByte = 0;  // the module of a SelectFlashModule
    ExchangeResult result = ExchangeResult::Failed;
};

inline constexpr std::size_t kCodeCount = 256;
// Failures kept; later ones are only counted.
inline constexpr std::size_t kMaxFailuresKept = 64;

struct ExchangeAccount {
    std::array<unsigned, kCodeCount> sent{};
    std::array<unsigned, kCodeCount> answered{};
    // Reply bytes 2..5 of the last answered exchange of each code.
    std::array<std::uint32_t, kCodeCount> lastReplyWord{};
    // The module byte of each answered SelectFlashModule, in order.
    std::vector<std::uint8_t> flashModulesSelected;
    std::vector<FailedExchange> failures;  // in order, the first kMaxFailuresKept
    unsigned failureCount = 0;
};

class ExchangeRecorder : public HidBackend {
public:
    explicit ExchangeRecorder(HidBackend& inner) : inner_(inner) {}

    std::vector<HidInterfaceInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidConnection> Open(const std::string& path, int* error) override;
    HidClaimResult Claim(const std::string& path) override { return inner_.Claim(path); }

    // Forgets what was recorded so far: the account starts anew.
    void Restart() { *account_ = ExchangeAccount{}; }
    const ExchangeAccount& Account() const { return *account_; }

private:
    HidBackend& inner_;
    // Shared with the connections, which the device object may keep a while.
    std::shared_ptr<ExchangeAccount> account_ = std::make_shared<ExchangeAccount>();
};

// "no reply", "a reply with another code", ...
const char* ExchangeResultText(ExchangeResult result);

} // namespace tolvane::cli
