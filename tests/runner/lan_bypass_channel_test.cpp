/*
 * Checks what the LAN channel answers for a given set of adapter addresses, and that the addresses
 * collected on Linux match those the system lists. The fixture ties the handler to the host end of
 * a channel harness and gives it a collector that copies `snapshot`, returns `error` and counts
 * its runs. A test sets those fields, calls from the application's end and looks at the answer or
 * the exception. The last test leaves the channel out and compares CollectLanAddresses() with the
 * output of the `ip` command, filtered through sysfs.
 */
#include "runner/lan_bypass_channel.h"

#include "tests/engine/channel_harness.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace runner {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Serves the LAN channel from a scripted adapter snapshot.
class LanBypassChannelTest : public ::testing::Test {
protected:
    LanBypassChannelTest() {
        channel.host.setMethodCallHandler([this](const engine::MethodCall& call, auto result) {
            HandleLanBypassCall(call, std::move(result), [this](std::vector<LanAddressEntry>& entries) {
                ++collections;
                // The entries are filled in even when `error` is set, so a test can show that a
                // failed snapshot's addresses are left out of the answer.
                entries = snapshot;
                return error;
            });
        });
    }
    // Checked after each test of the fixture. The message is evaluated only on failure, so front()
    // is not reached for an empty list.
    ~LanBypassChannelTest() override { EXPECT_TRUE(channel.faults.empty()) << channel.faults.front(); }

    // Sends an argument with each call, though the method takes none: the answers must not depend
    // on it.
    base::Future<EncodableValue> call(const std::string& method) {
        return channel.app.invokeMethod(method, EncodableMap{{"ignored", true}});
    }

    test::ChannelHarness channel{kLanBypassChannel};
    std::vector<LanAddressEntry> snapshot;
    uint32_t error = 0;
    // Shows whether the adapters were queried: two calls must give 2, and unknown methods must
    // leave it at 0.
    int collections = 0;
};

EncodableValue lanMap(const char* ip, int32_t prefix, const char* alias, const char* description) {
    return EncodableMap{{"IPAddress", ip},
                        {"PrefixLength", prefix},
                        {"HardwareInterface", true},
                        {"InterfaceAlias", alias},
                        {"InterfaceDescription", description}};
}

TEST_F(LanBypassChannelTest, AnswersOneMapOfExactlyFiveEntriesPerAddressInOrder) {
    // The first two addresses share an adapter and still give two maps: the answer goes by
    // address, not by adapter. The empty description must arrive as an empty text, not be dropped.
    snapshot = {{"192.168.1.20", 24, "Ethernet", "Intel(R) Ethernet"},
                {"10.0.0.7", 8, "Ethernet", "Intel(R) Ethernet"},
                {"172.16.5.1", 16, "Wi-Fi 2", ""}};
    const EncodableValue answer = test::await(call("getCurrentLanAddresses"));
    EXPECT_EQ(answer, EncodableValue(EncodableList{lanMap("192.168.1.20", 24, "Ethernet", "Intel(R) Ethernet"),
                                                   lanMap("10.0.0.7", 8, "Ethernet", "Intel(R) Ethernet"),
                                                   lanMap("172.16.5.1", 16, "Wi-Fi 2", "")}));
    // A 32-bit integer on the wire, not text and not an int64.
    const auto& first = answer.getIf<EncodableList>()->front();
    EXPECT_TRUE(first.find("PrefixLength")->is<int32_t>());
}

TEST_F(LanBypassChannelTest, NoAdaptersIsAnEmptyList) {
    // With no addresses and error 0 the call succeeds, so an application can tell "no adapters"
    // from a failed snapshot.
    EXPECT_EQ(test::await(call("getCurrentLanAddresses")), EncodableValue(EncodableList{}));
}

TEST_F(LanBypassChannelTest, AFailedSnapshotIsTheErrorWithItsNumberAndNothingElse) {
    snapshot = {{"192.168.1.20", 24, "gathered before the failure", ""}};
    error = 111;
    // Caught by hand because EXPECT_THROW checks only the type, while here the code, the message
    // and the empty details matter. The number 111 travels as the text "111".
    try {
        test::rethrowFailure(call("getCurrentLanAddresses"));
        FAIL() << "expected a PlatformException";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code(), "lan_snapshot_failed");
        EXPECT_EQ(e.message(), "111");
        EXPECT_TRUE(e.details().isNull());
    }
}

TEST_F(LanBypassChannelTest, EveryCallTakesAFreshSnapshot) {
    snapshot = {{"192.168.1.20", 24, "eth0", ""}};
    test::await(call("getCurrentLanAddresses"));
    snapshot.clear();
    EXPECT_EQ(test::await(call("getCurrentLanAddresses")), EncodableValue(EncodableList{}));
    EXPECT_EQ(collections, 2);
}

TEST_F(LanBypassChannelTest, OtherMethodNamesAreNotImplemented) {
    // Names must match exactly: a different case, a trailing space or an empty name is not
    // accepted.
    for (const char* method : {"getcurrentlanaddresses", "GetCurrentLanAddresses", "getCurrentLanAddresses ", ""}) {
        EXPECT_THROW(test::rethrowFailure(call(method)), engine::MissingPluginException) << method;
    }
    EXPECT_EQ(collections, 0);
}

// What `ip -4 -o addr show` lists: interface name, address and prefix.
std::set<std::string> ipCommandAddresses() {
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("-o"), QStringLiteral("addr"), QStringLiteral("show")});
    // If the command is not installed, fails or takes too long, the set is empty and the caller
    // skips its test.
    if (!test::runUntil([&] { return ip.state() == QProcess::NotRunning; }) || ip.exitCode() != 0) return {};
    std::set<std::string> addresses;
    static const QRegularExpression line(QStringLiteral(R"(^\d+:\s+(\S+)\s+inet\s+(\S+)/(\d+))"),
                                         QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromUtf8(ip.readAllStandardOutput())); match.hasNext();) {
        const auto m = match.next();
        addresses.insert((m.captured(1) + ' ' + m.captured(2) + '/' + m.captured(3)).toStdString());
    }
    return addresses;
}

// True for an interface with a device behind it that is running. If the state can't be read,
// `state` stays empty and the answer is false.
bool upWithDevice(const std::string& name) {
    std::ifstream operstate("/sys/class/net/" + name + "/operstate");
    std::string state;
    operstate >> state;
    return std::filesystem::exists("/sys/class/net/" + name + "/device") && state == "up";
}

TEST(LinuxLanAddressesTest, ListsTheHostsHardwareAddressesAsTheIpCommandDoes) {
    const std::set<std::string> fromIp = ipCommandAddresses();
    if (fromIp.empty()) GTEST_SKIP() << "no `ip` command here";
    std::vector<LanAddressEntry> entries;
    ASSERT_EQ(CollectLanAddresses(entries), 0u);

    std::set<std::string> listed;
    for (const auto& entry : entries) {
        // Must have the same form as the texts from ipCommandAddresses(), or the two sets could
        // never be equal.
        listed.insert(entry.alias + ' ' + entry.ip + '/' + std::to_string(entry.prefixLength));
    }
    std::set<std::string> expected;
    for (const auto& address : fromIp) {
        if (upWithDevice(address.substr(0, address.find(' ')))) expected.insert(address);
    }
    // Comparing sets leaves the order of the two listings out of account.
    EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace runner
