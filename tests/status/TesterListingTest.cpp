// The listing of attached testers: identity read from the free ones and
// nothing else sent; a tester held by another session listed with its holder
// and never opened; selectors matched against the listing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/SharedByte.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "status/TesterListing.h"
#include "tester/InProcessHid.h"
#include "tester/VirtualTester.h"

namespace tolvane {
namespace {

using tester::InProcessHid;
using tester::VirtualTester;

TEST(TesterListing, FreeTestersTellTheirIdentityAHeldOneItsHolder)
{
    VirtualTester first;
    VirtualTester second;
    VirtualTester third;
    first.identity().serialNumber = 4711;
    second.identity().serialNumber = 4712;
    third.identity().serialNumber = 0xFFFFFFFF;
    InProcessHid bus(InProcessHid::Claims::OnePerTester);
    for (VirtualTester* tester : {&first, &second, &third}) {
        bus.Attach(*tester);
    }
    CHidDevice holder(bus);  // another session keeps the first tester
    ASSERT_TRUE(holder.FindDevice());
    EXPECT_EQ(CountFreeTesters(bus), 2u);

    SharedByte running;
    running.Raise();
    const std::vector<ListedTester> listing = ListTesters(bus, {}, running);
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_TRUE(listing[0].heldBy);
    EXPECT_EQ(listing[0].heldBy->program, tester::kInProcessHolder);
    EXPECT_FALSE(listing[0].serial);
    EXPECT_EQ(bus.TimesOpened(first), 1u);  // by its holder only
    EXPECT_EQ(listing[1].serial, 4712);
    EXPECT_EQ(listing[2].serial, -1);  // as status shows it
    for (const ListedTester& listed : {listing[1], listing[2]}) {
        EXPECT_FALSE(listed.heldBy);
        EXPECT_TRUE(listed.hwRevision && listed.bootloader);
    }
    // Three identity queries each, nothing else; and let go again.
    for (VirtualTester* tester : {&second, &third}) {
        EXPECT_EQ(tester->CommandCount(command::ReadHwRevision) + tester->CommandCount(command::ReadSerialNumber) +
                      tester->CommandCount(command::ReadBootloaderVersion),
                  3u);
    }
    CHidDevice next(bus);
    next.Serve({listing[1].node, std::nullopt});
    EXPECT_TRUE(next.FindDevice());

    const auto serialOf = [&](const std::string& text) {
        const std::vector<ListedTester> matching = MatchingTesters(listing, *ParseTesterSelector(text));
        return matching.size() == 1 ? matching.front().serial : std::nullopt;
    };
    EXPECT_EQ(serialOf("4712"), 4712);
    EXPECT_EQ(serialOf("4294967295"), -1);
    EXPECT_EQ(serialOf("4711"), std::nullopt);  // held: its serial was not read
}

TEST(TesterListing, ADroppedStopFlagAsksNothing)
{
    VirtualTester tester;
    InProcessHid bus;
    bus.Attach(tester);
    SharedByte running;  // not raised: a stop was asked for
    const std::vector<ListedTester> listing = ListTesters(bus, {}, running);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_FALSE(listing[0].serial || listing[0].hwRevision || listing[0].bootloader);
    EXPECT_EQ(tester.CommandCount(command::ReadSerialNumber), 0u);
}

} // namespace
} // namespace tolvane
