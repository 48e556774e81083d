// The update station's arrivals: which tester is due for a pass, look by look,
// told as a bench shows it (the testers attached at each look, the passes
// begun and ended).

#include "status/StationArrivals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

StationSighting At(const std::string& port, const std::string& node, const std::string& serial = "4711",
                   bool held = false)
{
    return {node, port, serial, held};
}

// One step of a bench and what it must give: the changes ("+1-2" arrived,
// "-1-2" left) or the passes begun ("1-2"), space-separated.
struct Step {
    enum class Kind { Look, Due, End };
    Kind kind;
    std::vector<StationSighting> attached{};  // Look
    std::string key{};                        // End
    PassEnd end = PassEnd::Done;              // End
    std::string expected{};
};

Step Look(std::vector<StationSighting> attached, std::string expected)
{
    return {Step::Kind::Look, std::move(attached), {}, PassEnd::Done, std::move(expected)};
}
Step Due(std::string expected) { return {Step::Kind::Due, {}, {}, PassEnd::Done, std::move(expected)}; }
Step End(std::string key, PassEnd end, std::string expected = "")
{
    return {Step::Kind::End, {}, std::move(key), end, std::move(expected)};
}

std::string Said(const std::vector<StationChange>& changes)
{
    std::string text;
    for (const StationChange& change : changes) {
        text += (text.empty() ? "" : " ") + std::string(change.kind == StationChange::Kind::Arrived ? "+" : "-") +
                change.arrival.key;
    }
    return text;
}

std::string Said(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys) {
        text += (text.empty() ? "" : " ") + key;
    }
    return text;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(StationArrivals, EachArrivalIsServedOnce)
{
    const StationSighting a = At("1-2", "/dev/hidraw0");
    const StationSighting b = At("1-3", "/dev/hidraw1", "4712");
    const StationSighting c = At("1-4", "/dev/hidraw2", "4713");
    const std::vector<Case> cases = {
        {"attached and plugged in later, each once",
         {Look({a, b}, "+1-2 +1-3"), Due("1-2 1-3"), Look({a, b}, ""), Due(""), End("1-2", PassEnd::Done),
          End("1-3", PassEnd::Done), Look({a, b}, ""), Due(""), Look({a, b, c}, "+1-4"), Due("1-4")}},
        {"a failed tester is not tried again while attached, and is after a replug",
         {Look({a}, "+1-2"), Due("1-2"), End("1-2", PassEnd::Failed), Look({a}, ""), Due(""), Look({}, "-1-2"),
          Due(""), Look({At("1-2", "/dev/hidraw3")}, "+1-2"), Due("1-2")}},
        {"pulled and plugged in again between two looks: a new node on its port",
         {Look({a}, "+1-2"), Due("1-2"), End("1-2", PassEnd::Done), Look({At("1-2", "/dev/hidraw5")}, "-1-2 +1-2"),
          Due("1-2")}},
        {"its own restart during its pass is no new arrival",
         {Look({a}, "+1-2"), Due("1-2"), Look({}, ""), Look({At("1-2", "/dev/hidraw3")}, ""), Due(""),
          End("1-2", PassEnd::Done), Look({At("1-2", "/dev/hidraw3")}, ""), Due("")}},
        {"gone during its pass and not back: it leaves when the pass ends, and arrives anew",
         {Look({a, b}, "+1-2 +1-3"), Due("1-2 1-3"), Look({b}, ""), End("1-2", PassEnd::Failed, "-1-2"),
          Look({b}, ""), Look({At("1-2", "/dev/hidraw4"), b}, "+1-2"), Due("1-2")}},
        {"another tester on its port after the restart arrives once the pass has ended",
         {Look({a}, "+1-2"), Due("1-2"), Look({}, ""), Look({At("1-2", "/dev/hidraw3", "9999")}, ""),
          End("1-2", PassEnd::Failed, "-1-2 +1-2"), Due("1-2")}},
        {"a held tester waits until it is free, then is served once",
         {Look({At("1-2", "/dev/hidraw0", "", true)}, "+1-2"), Due(""), Look({At("1-2", "/dev/hidraw0", "", true)}, ""),
          Due(""), Look({a}, ""), Due("1-2"), End("1-2", PassEnd::Done), Look({At("1-2", "/dev/hidraw0", "", true)}, ""),
          Look({a}, ""), Due("")}},
        {"a stopped pass served nothing",
         {Look({a}, "+1-2"), Due("1-2"), End("1-2", PassEnd::Stopped), Due("1-2")}},
        {"a pass that is not running ends nothing",
         {Look({a}, "+1-2"), End("1-2", PassEnd::Failed), End("1-9", PassEnd::Failed), Due("1-2")}},
        {"a leaving node listed for a moment without its port is still its tester",
         {Look({a, b}, "+1-2 +1-3"), Due("1-2 1-3"), Look({a, {"/dev/hidraw1", std::nullopt, "", false}}, ""),
          Look({a, b}, ""), End("1-3", PassEnd::Done), End("1-2", PassEnd::Done),
          Look({a, {"/dev/hidraw1", std::nullopt, "", false}}, ""), Look({a}, "-1-3"), Due("")}},
        {"a tester without a port is known by its node",
         {Look({{"/dev/hidraw7", std::nullopt, "4711", false}}, "+/dev/hidraw7"), Due("/dev/hidraw7"),
          End("/dev/hidraw7", PassEnd::Done), Look({}, "-/dev/hidraw7")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationArrivals station;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            std::string said;
            switch (step.kind) {
            case Step::Kind::Look:
                said = Said(station.Look(step.attached));
                break;
            case Step::Kind::Due:
                said = Said(station.TakeDue());
                break;
            case Step::Kind::End:
                said = Said(station.PassEnded(step.key, step.end));
                break;
            }
            EXPECT_EQ(said, step.expected) << "step " << i;
        }
    }
}

TEST(StationArrivals, RowsStandInUsbPortOrderAndFollowATesterThroughItsRestart)
{
    StationArrivals station;
    station.Look({At("1-10", "/dev/hidraw0"), {"/dev/hidraw9", std::nullopt, "", false}, At("1-3", "/dev/hidraw2"),
                  At("1-2", "/dev/hidraw1"), At("2-1", "/dev/hidraw3"), At("1-3.2", "/dev/hidraw4")});
    std::vector<std::string> keys;
    for (const Arrival& arrival : station.Arrivals()) {
        keys.push_back(arrival.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"1-2", "1-3", "1-3.2", "1-10", "2-1", "/dev/hidraw9"}));

    station.TakeDue();
    station.Look({At("1-10", "/dev/hidraw0")});
    const Arrival* restarting = station.Find("1-2");
    ASSERT_NE(restarting, nullptr);
    EXPECT_TRUE(restarting->away) << "off the bus during its pass";
    EXPECT_EQ(restarting->state, ArrivalState::Serving);
    station.Look({At("1-2", "/dev/hidraw8"), At("1-10", "/dev/hidraw0")});
    EXPECT_FALSE(station.Find("1-2")->away);
    EXPECT_EQ(station.Find("1-2")->sighting.node, "/dev/hidraw8") << "as it came back";
}

} // namespace
} // namespace tolvane
