// Windows of one session take the lowest slot nobody holds, free it when they
// go, pass over a planted name, and are placed a step apart, wrapping within
// the work area.

#include "app/WindowSlot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "tests/support/TempFolder.h"

namespace tolvane {
namespace {

using testing::TempFolder;

constexpr const char* kPrefix = "slot-";
constexpr int kSlots = 3;

std::optional<int> TakenIndex(const std::optional<WindowSlot>& slot)
{
    return slot ? std::optional<int>(slot->Index()) : std::nullopt;
}

TEST(WindowSlotTest, TakesTheLowestFreeSlotAndFreesItWhenItGoes)
{
    TempFolder folder;
    std::vector<std::optional<WindowSlot>> held;
    for (int expected = 0; expected < kSlots; ++expected) {
        held.push_back(WindowSlot::TakeFree(folder.Path(), kPrefix, kSlots));
        EXPECT_EQ(TakenIndex(held.back()), expected);
    }
    EXPECT_EQ(TakenIndex(WindowSlot::TakeFree(folder.Path(), kPrefix, kSlots)), std::nullopt) << "every slot is held";
    held[1].reset();  // the window in the middle ends
    EXPECT_EQ(TakenIndex(WindowSlot::TakeFree(folder.Path(), kPrefix, kSlots)), 1);
}

TEST(WindowSlotTest, PassesOverANameThatIsNoRegularFile)
{
    TempFolder folder;
    const std::filesystem::path target = folder.Path() / "elsewhere";
    std::filesystem::create_symlink(target, folder.Path() / "slot-0");
    ASSERT_EQ(::mkfifo((folder.Path() / "slot-1").c_str(), 0600), 0);
    EXPECT_EQ(TakenIndex(WindowSlot::TakeFree(folder.Path(), kPrefix, kSlots)), 2);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target))) << "the link was followed";
    EXPECT_EQ(TakenIndex(WindowSlot::TakeFree(folder.Path() / "missing", kPrefix, kSlots)), std::nullopt);
}

struct PlaceCase {
    const char* name;
    int slot;
    ScreenRect area;
    ScreenPoint expected;
};

// A 656 by 574 window, a step of 35 by 38: on a 1280 by 800 area six places
// fit (the height limits), on one of the window's size only the corner.
constexpr int kWidth = 656;
constexpr int kHeight = 574;
constexpr ScreenPoint kStep{35, 38};

class CascadePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CascadePlaceTest, PlacesEachSlotAStepOnWithinTheArea)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(CascadePlace(c.slot, c.area, kWidth, kHeight, kStep), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, CascadePlaceTest,
    ::testing::Values(PlaceCase{"FirstAtTheCorner", 0, {{0, 0}, 1280, 800}, {0, 0}},
                      PlaceCase{"SecondAStepOn", 1, {{0, 0}, 1280, 800}, {35, 38}},
                      PlaceCase{"LastThatFits", 5, {{0, 0}, 1280, 800}, {175, 190}},
                      PlaceCase{"WrapsToTheCorner", 6, {{0, 0}, 1280, 800}, {0, 0}},
                      PlaceCase{"WrapsOnward", 7, {{0, 0}, 1280, 800}, {35, 38}},
                      PlaceCase{"BelowAPanel", 1, {{64, 27}, 1216, 773}, {99, 65}},
                      PlaceCase{"AreaOfTheWindowsSize", 3, {{0, 0}, kWidth, kHeight}, {0, 0}},
                      PlaceCase{"AreaSmallerThanTheWindow", 2, {{0, 0}, 640, 480}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane
