#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/firmware/UpdateEngineFixture.h"

namespace tolvane::testing {
namespace {

using tester::Fault;
using tester::Target;

constexpr Milliseconds kPassEndPause{500};

enum Phase { kBootloaderPhase, kProgramPhase, kFlashPhase, kNoPhase };

struct FaultPoint {
    const char* name;
    std::uint8_t code;
    unsigned occurrence;  // which request with this code in the pass (1 = the first)
    Phase phase;          // the phase it belongs to
};

// Every command a pass sends on a tester of revision 4 with "BootLoader NS"
// and bootloader 206: the bootloader (150 bytes: chunks 1, 2, 3), RestartDevice,
// the program and flash module 0 (130 bytes each).
const std::vector<FaultPoint> kFaultPoints = {
    {"BootloaderBegin", command::BootloaderBegin, 1, kBootloaderPhase},
    {"BootloaderData first", command::BootloaderData, 1, kBootloaderPhase},
    {"BootloaderData middle", command::BootloaderData, 2, kBootloaderPhase},
    {"BootloaderData last", command::BootloaderData, 3, kBootloaderPhase},
    {"BootloaderEnd", command::BootloaderEnd, 1, kBootloaderPhase},
    {"RestartDevice", command::RestartDevice, 1, kBootloaderPhase},
    {"ProgramBegin", command::ProgramBegin, 1, kProgramPhase},
    {"ProgramData", command::ProgramData, 2, kProgramPhase},
    {"ProgramEnd", command::ProgramEnd, 1, kProgramPhase},
    {"SelectFlashModule", command::SelectFlashModule, 1, kFlashPhase},
    {"FlashData", command::FlashData, 2, kFlashPhase},
    {"FlashEnd", command::FlashEnd, 1, kFlashPhase},
};

struct FaultKind {
    const char* name;
    Fault fault;
    UpdateFault reported;  // why the pass says it failed
};
const std::vector<FaultKind> kFaultKinds = {
    {"no reply", Fault::NoReply, UpdateFault::NoReply},
    {"wrong echo", Fault::WrongEcho, UpdateFault::WrongReply},
    {"unplugged", Fault::Unplug, UpdateFault::TesterLeft},
};

const UpdatePhase kUpdatePhase[] = {UpdatePhase::Bootloader, UpdatePhase::Program, UpdatePhase::Flash};

// The begin command of each phase: what shows that a phase ran.
const std::uint8_t kPhaseBegin[] = {command::BootloaderBegin, command::ProgramBegin, command::SelectFlashModule};

class UpdateEngineFaultTest : public UpdateEngineTest {
protected:
    void Arrange()
    {
        tester.identity().hwRevision = 4;
        tester.identity().bootloaderVersion = 206;
        tester.identity().programModules = std::vector<std::uint32_t>(16, 100);
        tester.identity().flashModules = {100};
        bootloader = WriteBootloaderFile(150, 207);
        program = WriteProgramFile(130, std::vector<std::uint32_t>(16, 101));
        flash = WriteFlashFile(0, 130, 101);
        SetChecks(1, 0, 0, 0);
        PollAndScan();
    }

    void ExpectUpToDate()
    {
        EXPECT_EQ(tester.Received(Target::Bootloader), bootloader);
        EXPECT_EQ(tester.Received(Target::Program), program);
        EXPECT_EQ(tester.Received(Target::Flash, 0), flash);
        EXPECT_EQ(tester.identity().bootloaderVersion, 207u);
        EXPECT_EQ(tester.identity().programModules, std::vector<std::uint32_t>(16, 101));
        EXPECT_EQ(tester.identity().flashModules[0], 101u);
    }

    Bytes bootloader;
    Bytes program;
    Bytes flash;
};

TEST_F(UpdateEngineFaultTest, WithoutAFaultOnePassSendsEveryCommandOfTheMatrix)
{
    Arrange();
    Pass();
    for (const FaultPoint& point : kFaultPoints) {
        EXPECT_GE(Attempts(point.code), point.occurrence) << point.name;
    }
    ExpectUpToDate();
    EXPECT_EQ(outcome.end, UpdateEnd::Done);
}

// Each command of a pass x each fault: the pass cleans up at once, runs no
// later phase and says which command failed, where and why; a failed
// BootloaderEnd alone is ignored. Once the fault is gone, the following auto
// passes complete the update.
TEST_F(UpdateEngineFaultTest, EveryCommandEveryFault)
{
    for (const FaultPoint& point : kFaultPoints) {
        for (const FaultKind& kind : kFaultKinds) {
            SCOPED_TRACE(std::string(point.name) + ", " + kind.name);
            NewCase();
            Arrange();
            tester.InjectFault(point.code, point.occurrence, kind.fault);

            Pass();

            // A tester that left during BootloaderEnd fails the RestartDevice
            // that follows; any other failed BootloaderEnd goes unnoticed.
            const bool ignored = point.code == command::BootloaderEnd && kind.fault != Fault::Unplug;
            const Phase lastPhase = ignored ? kFlashPhase : point.phase;
            for (int phase = kBootloaderPhase; phase <= kFlashPhase; ++phase) {
                EXPECT_EQ(Attempts(kPhaseBegin[phase]) > 0, phase <= lastPhase) << "phase " << phase;
            }
            EXPECT_EQ(Paused(kPassEndPause), ignored);  // a failure cleans up at once
            ExpectCleanedUp();
            if (ignored) {
                EXPECT_EQ(outcome.end, UpdateEnd::Done);
            } else {
                // A tester that left at BootloaderEnd shows at the RestartDevice after it.
                const std::uint8_t failed =
                    point.code == command::BootloaderEnd ? command::RestartDevice : point.code;
                EXPECT_EQ(outcome.end, UpdateEnd::Failed);
                EXPECT_EQ(outcome.command, failed);
                EXPECT_EQ(outcome.fault, kind.reported);
                EXPECT_EQ(outcome.phase, kUpdatePhase[point.phase]);
                EXPECT_EQ(outcome.flashModule, point.phase == kFlashPhase ? std::optional<std::uint8_t>{0}
                                                                          : std::nullopt);
                // What went over in full before the fault.
                EXPECT_EQ(outcome.bootloaderSent, point.phase != kBootloaderPhase || failed == command::RestartDevice);
                EXPECT_EQ(outcome.programSent, point.phase == kFlashPhase);
                EXPECT_TRUE(outcome.flashModulesSent.empty());
            }

            tester.Replug();
            TurnUntilQuiet();
            EXPECT_TRUE(attempted.empty()) << "the update is still not complete";
            ExpectUpToDate();
        }
    }
}

} // namespace
} // namespace tolvane::testing
