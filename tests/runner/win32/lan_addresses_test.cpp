/*
 * Tests the Windows LAN address reader in two layers: CollectLanAddresses with a scripted
 * FakeIpHelper, and the channel handler that turns its result into an answer. The fake shows which
 * buffer sizes and adapter rows the reader asked for, so the tests cover the dialogue with the
 * system as well as the entries. The last test goes through the same handler to the machine's real
 * adapters.
 */
#include "runner/win32/lan_addresses.h"

#include "tests/runner/win32/fake_ip_helper.h"
#include "tests/runner/win32/recording_method_result.h"

#include <gtest/gtest.h>

namespace runner::win32 {
namespace {

// Flattens each entry to one line, so a single comparison covers the order and all four fields.
std::vector<std::string> describe(const std::vector<LanAddressEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        lines.push_back(e.alias + " " + e.ip + "/" + std::to_string(e.prefixLength) + " [" + e.description + "]");
    }
    return lines;
}

TEST(WindowsLanAddressesTest, KeepsIpv4OfUpHardwareAdaptersInTheSystemsOrder) {
    FakeIpHelper system;
    auto& ethernet = system.addAdapter(L"Ethernet", L"Intel\u00AE Ethernet", IfOperStatusUp, true);
    system.addIpv4(ethernet, "192.168.1.20", 24);
    system.addIpv6(ethernet, "fe80::1");
    system.addIpv4(ethernet, "10.0.0.7", 8);
    // This adapter has identifier 2, the number missing from the row queries expected below.
    auto& down = system.addAdapter(L"Unplugged", L"", IfOperStatusDown, true);
    system.addIpv4(down, "172.16.0.2", 16);
    // Up but not hardware: its row has to be read to learn that, so identifier 3 is queried
    // although no entry results.
    auto& virtualAdapter = system.addAdapter(L"vEthernet", L"Hyper-V", IfOperStatusUp, false);
    system.addIpv4(virtualAdapter, "172.17.0.1", 20);
    auto& wifi = system.addAdapter(L"Wi-Fi", L"Wireless", IfOperStatusUp, true);
    system.addIpv4(wifi, "192.168.50.3", 24);

    // Starts with an old entry to show that the result replaces the list's contents.
    std::vector<LanAddressEntry> entries{{"stale", 1, "", ""}};
    ASSERT_EQ(CollectLanAddresses(entries, system.api()), 0u);
    // The registered sign, one UTF-16 unit in the description, becomes the two UTF-8 bytes C2 AE.
    // The IPv6 address between the two IPv4 ones leaves no trace.
    EXPECT_EQ(describe(entries), (std::vector<std::string>{"Ethernet 192.168.1.20/24 [Intel\xC2\xAE Ethernet]",
                                                           "Ethernet 10.0.0.7/8 [Intel\xC2\xAE Ethernet]",
                                                           "Wi-Fi 192.168.50.3/24 [Wireless]"}));
    // The row is read for adapters that are up, and only for those.
    EXPECT_EQ(system.rowQueries, (std::vector<ULONG64>{1, 3, 4}));
}

// The first request is for 16384 bytes and each later one uses the size just reported. In the last
// case the third call still overflows and reports 40000, which is never requested; the overflow
// error becomes the result.
TEST(WindowsLanAddressesTest, GrowsTheBufferAsTheSystemAsksAtMostThreeTimes) {
    const struct {
        std::vector<ULONG> overflows;
        std::vector<ULONG> requested;
        DWORD result;
    } cases[] = {
        {{}, {16384}, 0},
        {{20000}, {16384, 20000}, 0},
        {{20000, 30000}, {16384, 20000, 30000}, 0},
        {{20000, 30000, 40000}, {16384, 20000, 30000}, ERROR_BUFFER_OVERFLOW},
    };
    for (const auto& c : cases) {
        FakeIpHelper system;
        system.addIpv4(system.addAdapter(L"Ethernet", L"", IfOperStatusUp, true), "192.168.1.20", 24);
        system.overflowSizes = c.overflows;
        std::vector<LanAddressEntry> entries;
        EXPECT_EQ(CollectLanAddresses(entries, system.api()), c.result);
        EXPECT_EQ(system.requestedSizes, c.requested);
        EXPECT_TRUE(system.everyBufferWasZeroed);
        // Giving up leaves the list empty; the successful cases find the one adapter.
        EXPECT_EQ(entries.size(), c.result == 0 ? 1u : 0u);
    }
}

TEST(WindowsLanAddressesTest, NoDataIsAnEmptyListAndOtherListErrorsAreTheResult) {
    // Without adapters the fake answers ERROR_NO_DATA, which the reader must turn into success.
    FakeIpHelper empty;
    std::vector<LanAddressEntry> entries;
    EXPECT_EQ(CollectLanAddresses(entries, empty.api()), 0u);
    EXPECT_TRUE(entries.empty());

    FakeIpHelper failing;
    failing.listError = ERROR_NOT_ENOUGH_MEMORY;
    EXPECT_EQ(CollectLanAddresses(entries, failing.api()), DWORD{ERROR_NOT_ENOUGH_MEMORY});
}

TEST(WindowsLanAddressesTest, AFailingRowQueryFailsTheWholeCallAndTheChannelSaysSo) {
    FakeIpHelper system;
    system.addIpv4(system.addAdapter(L"Ethernet", L"", IfOperStatusUp, true), "192.168.1.20", 24);
    system.addIpv4(system.addAdapter(L"Wi-Fi", L"", IfOperStatusUp, true), "192.168.50.3", 24);
    // Identifier 2 is the Wi-Fi adapter. The Ethernet row before it is read without error, so the
    // empty list below shows that entries already gathered are not handed out.
    system.rowErrors[2] = ERROR_FILE_NOT_FOUND;

    std::vector<LanAddressEntry> entries;
    EXPECT_EQ(CollectLanAddresses(entries, system.api()), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_TRUE(entries.empty());

    // The same failure seen through the channel: the handler reports a fixed code and puts the
    // system error in the message as decimal text. ERROR_FILE_NOT_FOUND is 2, hence "2".
    const auto answer = test::answerOf("getCurrentLanAddresses", [&](const auto& call, auto result) {
        HandleLanBypassCall(call, std::move(result),
                            [&](std::vector<LanAddressEntry>& out) { return CollectLanAddresses(out, system.api()); });
    });
    EXPECT_EQ(answer.kind, test::MethodAnswer::Kind::error);
    EXPECT_EQ(answer.code, "lan_snapshot_failed");
    EXPECT_EQ(answer.message, "2");
}

TEST(WindowsLanAddressesTest, TheSystemsOwnListIsWellFormed) {
    const auto answer = test::answerOf("getCurrentLanAddresses", [](const auto& call, auto result) {
        // The qualified name selects the function in the outer namespace, which is called with
        // just the output list and reads the real system.
        HandleLanBypassCall(call, std::move(result), runner::CollectLanAddresses);
    });
    ASSERT_EQ(answer.kind, test::MethodAnswer::Kind::success) << answer.code << " " << answer.message.value_or("");
    // The machine may have no matching adapter, so an empty list passes; only the form of the
    // entries present is checked.
    for (const auto& entry : *answer.value.getIf<engine::EncodableList>()) {
        in_addr parsed{};
        // inet_pton returns 1 only for a valid dotted IPv4 address.
        EXPECT_EQ(inet_pton(AF_INET, entry.find("IPAddress")->getIf<std::string>()->c_str(), &parsed), 1);
        EXPECT_LE(*entry.find("PrefixLength")->getIf<int32_t>(), 32);
    }
}

}  // namespace
}  // namespace runner::win32
