#pragma once
// A HidBackend for the reply fuzz targets: the virtual tester behind the
// in-process bus answers every request as usual, then the fuzz input decides
// what the device object actually receives: the model's reply, the reply with
// every byte but the echo replaced, a wholly replaced frame, a short read, or
// nothing (time-out). So the command layer and the decoders above it meet
// hostile bytes in the states that a real exchange sequence reaches.
//
// One caller at a time, like the device object.

#include <memory>

#include "fuzz/support/FuzzInput.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"
#include "tests/support/WrappedHid.h"

namespace tolvane::fuzz {

class FuzzedReplyBackend : public testing::WrappedHid {
public:
    // tester and input must outlive the backend and its connections.
    FuzzedReplyBackend(tester::VirtualTester& tester, FuzzInput& input);

protected:
    std::unique_ptr<HidConnection> Wrap(std::unique_ptr<HidConnection> opened) override;

private:
    tester::InProcessHid bus_;
    FuzzInput& input_;
};

} // namespace tolvane::fuzz
