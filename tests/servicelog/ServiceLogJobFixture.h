#pragma once
// What the jobs that copy the tester's log (report, .log file) find before
// they run: the tester connected, the worker running, and a program folder of
// the test's own (ServiceState.ProgramFolder, where the report's template is
// looked for first).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "service/ServiceState.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TesterFixture.h"

namespace tolvane::testing {

class ServiceLogJobFixture : public TesterFixture {
protected:
    void SetUp() override
    {
        TesterFixture::SetUp();
        ASSERT_TRUE(Connect());
        running.Raise();
        const std::string programFolder = program.Path().string() + "/";
        ASSERT_LT(programFolder.size(), ServiceState.ProgramFolder.size());
        std::memcpy(ServiceState.ProgramFolder.data(), programFolder.data(), programFolder.size());
    }

    TempFolder program;
};

} // namespace tolvane::testing
