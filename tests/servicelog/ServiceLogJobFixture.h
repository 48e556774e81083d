#pragma once
// What the jobs that copy the tester's log (report, .log file) find before
// they run: the tester connected, the worker running, and a program folder of
// the test's own (programFolder, where the report's template is looked for
// first).

#include <gtest/gtest.h>

#include <string>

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
        programFolder = program.Path().string() + "/";
    }

    TempFolder program;
};

} // namespace tolvane::testing
