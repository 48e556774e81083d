// The log download and the service report through real hidapi against
// tolvane-tester: a log of several chunks lands in the .log file with its
// trailer, then a fresh log becomes a report; each clears the tester's log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "service/CycleRequests.h"
#include "servicelog/LogDownload.h"
#include "servicelog/ReportDate.h"
#include "servicelog/ServiceReport.h"
#include "tests/e2e/support/EndToEndFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/FakePanel.h"

namespace tolvane::testing {
namespace {

using namespace std::string_literals;

// A report text record (header length 6, kind 4, subkind 7) or, with other
// kind bytes, any other record.
std::string Record(const std::string& body, std::uint8_t kind = 4, std::uint8_t subkind = 7)
{
    const std::size_t length = 6 + body.size();
    return std::string{6, static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
                       static_cast<char>(kind), static_cast<char>(subkind), 0} +
           body;
}

class ServiceLogEndToEnd : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        running.Raise();
        programFolder = program.Path().string() + "/";
        panel.SetTexts([&](PanelValues& v) {
            v.m_FirmwareFolder = firmware.Path();
            v.m_LogPath = program.File("service.log");
        });
        run.reportClock = [] { return std::time_t{1'781'573'426}; };  // 16.06.2026 01:30:26 UTC
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    TempFolder program;
    TempFolder firmware;
    FakePanel panel{run};
};

TEST_F(ServiceLogEndToEnd, DownloadsALogThenBuildsAReport)
{
    ASSERT_TRUE(Connect());

    const std::string log = Record(std::string(150, 'L')) + Record("skip", 9, 1) + Record("end\r");
    control.Do("log " + Hex(log));
    requests.log.Raise();
    CycleLogDownload(session, requests, panel, panel);

    EXPECT_EQ(program.Read("service.log"), log + "\x03\x4B\x00"s + std::string(72, '\0'));
    EXPECT_EQ(control.Value("codes"), "16 17 17 17 20");  // 177 bytes in chunks of 62
    EXPECT_EQ(control.Number("log-clears"), 1u);

    program.Write("Template4Druckbericht.txt", "Werkstatt\r");
    control.Do("clear-transcript");
    control.Do("log " + Hex(Record("Gepr|uft Stra~e \xE1\r")));
    requests.report.Raise();
    CycleServiceReport(session, requests, programFolder, panel, panel);

    EXPECT_EQ(firmware.Read("Druckbericht00.txt"),
              "16.06.2026    01:30:26\r\n\r\n\r\nWerkstatt\r\nGeprueft Strasse ae\r\n");
    EXPECT_EQ(panel.opened, std::vector<std::string>{firmware.File("Druckbericht00.txt")});
    EXPECT_EQ(control.Value("codes"), "16 17 20");
    EXPECT_EQ(control.Number("log-clears"), 2u);
    EXPECT_TRUE(panel.messages.empty());
    EXPECT_EQ(pauses, (std::vector<Milliseconds>{Milliseconds{500}, Milliseconds{500}}));
}

} // namespace
} // namespace tolvane::testing
