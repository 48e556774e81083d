#include "fuzz/support/FuzzedReplyBackend.h"

#include <algorithm>
#include <array>
#include <span>

#include "device/CHidDevice.h"

namespace tolvane::fuzz {

namespace {

constexpr std::size_t kEchoByte = 1;

// What the next read delivers, chosen by one input byte.
enum class ReplyMode : std::uint8_t {
    Model,          // the model's reply as it is
    KeepEcho,       // every byte but the echo from the input
    WholeFrame,     // all 64 bytes from the input
    ShortRead,      // the model's reply cut to a length from the input
    NothingInTime,  // the read times out
    Count,
};

class FuzzedConnection : public testing::PassedConnection {
public:
    FuzzedConnection(std::unique_ptr<HidConnection> inner, FuzzInput& input)
        : PassedConnection(std::move(inner)), input_(input)
    {
    }

    int Read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override
    {
        std::array<std::uint8_t, kFrameSize> frame{};
        const int read = PassedConnection::Read(frame.data(), frame.size(), timeoutMs);
        if (read <= 0 || input_.Empty()) {
            return Deliver(frame, read, report, capacity);
        }
        const auto mode = static_cast<ReplyMode>(input_.Byte() % static_cast<std::uint8_t>(ReplyMode::Count));
        switch (mode) {
        case ReplyMode::Model:
            return Deliver(frame, read, report, capacity);
        case ReplyMode::KeepEcho: {
            const std::uint8_t echo = frame[kEchoByte];
            input_.Fill(frame);
            frame[kEchoByte] = echo;
            return Deliver(frame, static_cast<int>(frame.size()), report, capacity);
        }
        case ReplyMode::WholeFrame:
            input_.Fill(frame);
            return Deliver(frame, static_cast<int>(frame.size()), report, capacity);
        case ReplyMode::ShortRead:
            return Deliver(frame, 1 + input_.Byte() % read, report, capacity);
        case ReplyMode::NothingInTime:
        case ReplyMode::Count:
            break;
        }
        return 0;
    }

private:
    static int Deliver(const std::array<std::uint8_t, kFrameSize>& frame, int length, std::uint8_t* report,
                       std::size_t capacity)
    {
        if (length <= 0) {
            return length;
        }
        const std::size_t copied = std::min({static_cast<std::size_t>(length), capacity, frame.size()});
        std::copy_n(frame.begin(), copied, report);
        return static_cast<int>(copied);
    }

    FuzzInput& input_;
};

} // namespace

// The bus is only stored by the base before it is built, not used.
FuzzedReplyBackend::FuzzedReplyBackend(tester::VirtualTester& tester, FuzzInput& input)
    : WrappedHid(bus_), input_(input)
{
    bus_.Attach(tester);
}

std::unique_ptr<HidConnection> FuzzedReplyBackend::Wrap(std::unique_ptr<HidConnection> opened)
{
    return std::make_unique<FuzzedConnection>(std::move(opened), input_);
}

} // namespace tolvane::fuzz
