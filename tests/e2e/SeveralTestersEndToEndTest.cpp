// tolvane-tester's several testers as the product finds them through hidapi
// and sysfs: each a hidraw node of its own with its serial number and USB port,
// each node reaching its own tester only, and a tester that comes back keeping
// its serial number and port under a new node name.
//
// Plain hidapi and the control socket, no device object: this is what the
// virtual bus shows, whatever the product does with it.

#include <gtest/gtest.h>

#include <hidapi.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/LittleEndian.h"
#include "device/CHidDevice.h"
#include "device/Commands.h"
#include "tests/e2e/support/TesterControl.h"
#include "tests/support/TesterRequest.h"

namespace tolvane::testing {
namespace {

constexpr unsigned kTesters = 2;  // tests/e2e/CMakeLists.txt starts tolvane-tester with --testers 2
constexpr int kReplyWaitMs = 5000;

struct Listed {
    std::string node;
    std::string serial;
    int busType = 0;
    int interfaceNumber = -1;
};

std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; text != nullptr && *text != L'\0'; ++text) {
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

// The testers hidapi lists, in its order.
std::vector<Listed> EnumerateTesters()
{
    std::vector<Listed> listed;
    hid_device_info* list = hid_enumerate(kTesterVendorId, kTesterProductId);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        listed.push_back({info->path, Narrow(info->serial_number), info->bus_type, info->interface_number});
    }
    hid_free_enumeration(list);
    return listed;
}

// The USB port path of a hidraw node as sysfs gives it: the name of the USB
// device above the node ("1-2"); empty when there is none.
std::string PortOf(const std::string& node)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path device = fs::canonical(fs::path("/sys/class/hidraw") / fs::path(node).filename(), error);
    for (; !error && device.has_relative_path(); device = device.parent_path()) {
        std::ifstream uevent(device / "uevent");
        for (std::string line; std::getline(uevent, line);) {
            if (line == "DEVTYPE=usb_device") {
                return device.filename().string();
            }
        }
    }
    return {};
}

// The serial number the tester behind the node reports (0 when none came).
std::uint32_t AskSerialNumber(const std::string& node)
{
    hid_device* device = hid_open_path(node.c_str());
    if (device == nullptr) {
        return 0;
    }
    const tester::Frame request = TesterRequest(command::ReadSerialNumber);
    std::array<std::uint8_t, kOutputReportLength> report{};  // report ID 0, then the frame
    std::copy(request.begin(), request.end(), report.begin() + 1);
    std::array<std::uint8_t, kFrameSize> reply{};
    std::uint32_t serial = 0;
    if (hid_write(device, report.data(), report.size()) == static_cast<int>(report.size()) &&
        hid_read_timeout(device, reply.data(), reply.size(), kReplyWaitMs) == static_cast<int>(reply.size()) &&
        reply[kReplyEchoByte] == command::ReadSerialNumber) {
        serial = LittleEndianWord(reply, kReplyDataByte);
    }
    hid_close(device);
    return serial;
}

class SeveralTestersEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(control.Connect(error)) << error;
        control.Do("reset");  // every tester at its start setup, on the bus
        ASSERT_EQ(hid_init(), 0);
    }
    void TearDown() override { hid_exit(); }

    // What the control says of tester i: its serial number, node and port.
    Listed FromControl(unsigned i)
    {
        control.Do("select " + std::to_string(i));
        Listed tester;
        tester.node = control.Value("get node");
        tester.serial = control.Value("get serial");
        return tester;
    }

    TesterControl control;
};

TEST_F(SeveralTestersEndToEnd, EachTesterIsANodeOfItsOwnWithItsSerialNumberAndPort)
{
    const std::vector<Listed> listed = EnumerateTesters();
    ASSERT_EQ(listed.size(), kTesters);
    for (unsigned i = 0; i < kTesters; ++i) {
        SCOPED_TRACE("tester " + std::to_string(i));
        const Listed expected = FromControl(i);
        EXPECT_EQ(listed[i].node, expected.node) << "listed in slot order";
        EXPECT_EQ(listed[i].serial, std::to_string(4711 + i)) << "the first is 4711, the next one higher";
        EXPECT_EQ(listed[i].serial, expected.serial);
        EXPECT_EQ(listed[i].busType, HID_API_BUS_USB) << "a USB device above the node";
        EXPECT_EQ(listed[i].interfaceNumber, 0);
        EXPECT_EQ(PortOf(listed[i].node), "1-" + std::to_string(2 + i));
        EXPECT_EQ(PortOf(listed[i].node), control.Value("get port"));
    }
    EXPECT_NE(listed[0].node, listed[1].node);

    // Each node reaches its own tester and no other.
    for (unsigned i = 0; i < kTesters; ++i) {
        control.Do("select " + std::to_string(i));
        control.Do("clear-transcript");
    }
    EXPECT_EQ(AskSerialNumber(listed[1].node), 4712u);
    EXPECT_EQ(AskSerialNumber(listed[1].node), 4712u);
    EXPECT_EQ(AskSerialNumber(listed[0].node), 4711u);
    control.Do("select 0");
    EXPECT_EQ(control.Number("exchanges"), 1u);
    control.Do("select 1");
    EXPECT_EQ(control.Number("exchanges"), 2u);
}

TEST_F(SeveralTestersEndToEnd, ATesterThatComesBackKeepsItsSerialNumberAndPortUnderANewNode)
{
    const std::vector<Listed> before = EnumerateTesters();
    ASSERT_EQ(before.size(), kTesters);

    control.Do("select 0");
    control.Do("unplug");
    const std::vector<Listed> away = EnumerateTesters();
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].serial, before[1].serial);
    EXPECT_EQ(PortOf(away[0].node), "1-3");
    EXPECT_EQ(control.Value("get port"), "1-2") << "the port is the slot's, on the bus or not";
    EXPECT_EQ(control.Request("get node"), "ok") << "no node while off the bus";

    control.Do("replug");
    const std::vector<Listed> back = EnumerateTesters();
    ASSERT_EQ(back.size(), kTesters);
    EXPECT_NE(back[0].node, before[0].node);
    EXPECT_EQ(back[0].serial, before[0].serial);
    EXPECT_EQ(PortOf(back[0].node), "1-2");
    EXPECT_EQ(back[0].node, control.Value("get node"));
    EXPECT_EQ(back[1].node, before[1].node) << "the other tester stayed";
}

} // namespace
} // namespace tolvane::testing
