#include "app/awg/p2p/p2p_local_network_collector.h"
#include "app/awg/p2p/p2p_errors.h"
#include "app/awg/p2p/stun_helper.h"

#include "base/async/fake_clock.h"
#include "standins/gateway_device/relay_mapping_standin.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace lumvale;
using lumvale::standins::RelayMappingStandin;

// Answers at once from the table; a name that is not in it gives a future that has already failed
// with HostLookupException.
class TableResolver final : public HostResolver {
public:
    std::map<std::string, std::vector<std::string>> names;
    base::Future<std::vector<std::string>> lookup(std::string host) override {
        auto it = names.find(host);
        if (it == names.end()) {
            return base::Future<std::vector<std::string>>::error(std::make_exception_ptr(HostLookupException("no such host")));
        }
        return base::Future<std::vector<std::string>>::value(it->second);
    }
};

class StunExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        relayAddress = test::uniqueLoopbackAddress();
        relay.listen(QHostAddress(QString::fromStdString(relayAddress)));
        // The IPv6 address comes first on purpose: an exchange that took the first entry would
        // never reach the relay, which listens on the IPv4 one.
        resolver.names["relay.test"] = {"2001:db8::1", relayAddress};
    }

    base::Future<StunResponse> exchange(const std::string& host = "relay.test") {
        // Log lines are stored as "module: message", the form the exchange tests compare with.
        return getPublicIPAndPort({resolver, clock, [this](std::string_view m, std::string_view module) {
                                       logs.push_back(std::string(module) + ": " + std::string(m));
                                   },
                                   stopping.future()},
                                  host, "cHVibGljLWtleQ==", "51820");
    }

    std::string failure(const base::Future<StunResponse>& f) {
        if (!test::runUntilComplete(f)) return "<pending>";
        try {
            f.result();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<succeeded>";
    }

    std::string relayAddress;
    base::FakeClock clock;
    TableResolver resolver;
    RelayMappingStandin relay;
    // Left open by all tests but the last, so elsewhere a wait ends through a reply, an error or
    // the time limit.
    base::Completer<void> stopping;
    std::vector<std::string> logs;
};

TEST_F(StunExchangeTest, LearnsTheSourceTheRelaySawFromItsIpv4Address) {
    auto reply = exchange();
    ASSERT_TRUE(test::runUntilComplete(reply));
    EXPECT_EQ(reply.result().clientIP, "127.0.0.1");  // the socket is bound to any IPv4 address
    // The system picks the source port, so only its presence can be checked.
    EXPECT_FALSE(reply.result().clientPort.empty());
    ASSERT_EQ(relay.requests().size(), 1u);
    EXPECT_EQ(relay.requests()[0].dump(), R"({"publicKey":"cHVibGljLWtleQ==","port":"51820"})");
    EXPECT_TRUE(logs.empty());
}

TEST_F(StunExchangeTest, OnlyTheFirstReplyOfTheRelayCounts) {
    relay.setPublicAddress("198.51.100.9", "40009");
    // Whatever else the two scripts send, the result must be the address set above.
    for (auto script : {RelayMappingStandin::Script::twice, RelayMappingStandin::Script::strangerFirst}) {
        relay.setScript(script);
        auto reply = exchange();
        ASSERT_TRUE(test::runUntilComplete(reply));
        EXPECT_EQ(reply.result().clientIP, "198.51.100.9");
        EXPECT_EQ(reply.result().clientPort, "40009");
    }
}

TEST_F(StunExchangeTest, SilentRelayTimesOutAfterFiveSeconds) {
    relay.setScript(RelayMappingStandin::Script::silent);
    auto reply = exchange();
    // The request is at the relay before the clock moves; 4999 ms then leaves the exchange pending
    // and one more reaches the 5000 ms limit.
    ASSERT_TRUE(test::runUntil([&] { return relay.requests().size() == 1; }));
    clock.advance(base::Duration(4999));
    EXPECT_FALSE(reply.isCompleted());
    clock.advance(base::Duration(1));
    EXPECT_EQ(failure(reply), "Read timed out");
    EXPECT_EQ(logs, std::vector<std::string>{"stun_helper: StunHelper: error: TimeoutException: Read timed out"});
}

TEST_F(StunExchangeTest, HostileRepliesFailTheExchange) {
    // The reply must be a JSON object with both values as strings, so a numeric port fails like a
    // missing one. In the UTF-8 case the byte C3 announces a continuation byte that 28 is not.
    // 65507 bytes is the most a UDP datagram over IPv4 can carry: 65535 less 20 for the IP header
    // and 8 for the UDP header.
    const std::pair<const char*, QByteArray> cases[] = {
        {"not JSON", "clientIP=1.2.3.4"},
        {"not an object", "[\"1.2.3.4\",\"5\"]"},
        {"number values", R"({"clientIP":"1.2.3.4","clientPort":5})"},
        {"missing port", R"({"clientIP":"1.2.3.4"})"},
        {"invalid UTF-8", "{\"clientIP\":\"\xC3\x28\",\"clientPort\":\"5\"}"},
        {"maximum size", QByteArray(65507, '{')},
    };
    for (const auto& [name, datagram] : cases) {
        relay.setScript(RelayMappingStandin::Script::raw, datagram);
        // Cleared for each case, so that the size check proves exactly one line per failed
        // exchange.
        logs.clear();
        auto reply = exchange();
        EXPECT_NE(failure(reply), "<succeeded>") << name;
        ASSERT_EQ(logs.size(), 1u) << name;
        EXPECT_EQ(logs[0].rfind("stun_helper: StunHelper: error: Mapping reply", 0), 0u) << logs[0];
    }
}

// A name with only IPv6 addresses resolves but offers nothing to send to, which is a different
// error from an unknown name; the resolver's own message comes through for the latter.
TEST_F(StunExchangeTest, ARelayWithoutAnIpv4AddressIsUnreachable) {
    resolver.names["v6.test"] = {"2001:db8::1"};
    EXPECT_EQ(failure(exchange("v6.test")), "No address found");
    EXPECT_EQ(logs, std::vector<std::string>{"stun_helper: StunHelper: error: SocketException: No address found"});
    EXPECT_EQ(failure(exchange("unknown.test")), "no such host");
}

// The collector, with the relay stand-in behind the cloud peer's endpoint.
class CollectorTest : public StunExchangeTest {
protected:
    // Returns a copy of the table on each call, so a test can change the interfaces between two
    // collections.
    class Interfaces final : public P2PInterfaceEnumerator {
    public:
        std::vector<P2PNetworkInterface> table;
        std::vector<P2PNetworkInterface> list() const override { return table; }
    };

    NetConfig config(const std::string& endpoint) const {
        return NetConfig::fromJson({{"udpInterface", {{"address", "10.0.0.2/32"}, {"privateKey", "cHJpdmF0ZQ=="}}},
                                    {"peers", {{{"endPoint", endpoint}, {"publicKey", "cGVlcg=="}, {"allowedIps", "0.0.0.0/0"}}}}});
    }

    base::Future<P2PLocalNetworkSnapshot> collect(const NetConfig& c, int listenPort = 51852) {
        // Keeps just the message of each event, in the order sent; the tests look at the first and
        // last.
        return collector.collect(c.getCloudPeer(), c, listenPort, [this](base::Json m) { events.push_back(m["data"]["message"]); },
                                 stopping.future());
    }

    Interfaces interfaces;
    std::vector<base::Json> events;
    // Declared after interfaces, which it is built with; the resolver and clock come from the base
    // class and exist earlier still. The key function only puts a prefix before its input, so a
    // test can see which key was derived. Unlike exchange(), this log drops the module name.
    P2PLocalNetworkCollector collector{{interfaces, resolver, clock,
                                        [this](std::string_view m, std::string_view) { logs.emplace_back(m); },
                                        [](const std::string& key) { return "public-of-" + key; }}};
};

TEST_F(CollectorTest, CollectsEveryFact) {
    interfaces.table = {{"Wi-Fi", {"192.168.1.5", "2001:db8::5"}}};
    relay.setPublicAddress("198.51.100.9", "40009");
    auto snapshot = collect(config("relay.test:51820"));
    ASSERT_TRUE(test::runUntilComplete(snapshot));
    // The listen port goes in as the number 51852 and comes out as text, next to the mapped port
    // 40009.
    EXPECT_EQ(snapshot.result(), (P2PLocalNetworkSnapshot{"198.51.100.9", "40009", "192.168.1.5", "51852",
                                                           "public-of-cHJpdmF0ZQ==", "2001:db8::5"}));
    // The relay is sent the key derived from the private key, never the private key itself.
    EXPECT_EQ(relay.requests().at(0)["publicKey"], "public-of-cHJpdmF0ZQ==");
    EXPECT_EQ(events.front(), "getGateway local LAN IP: 192.168.1.5");
    EXPECT_EQ(events.back(), "P2P IPv6 discovery localAvailable=true");
}

// A failed mapping is tolerated only if an IPv6 address was found: the public address and port are
// then empty and the event names the error's type. With IPv4 alone the same failure reaches the
// caller.
TEST_F(CollectorTest, MappingFailureFallsBackToIpv6OnlyWhenThereIsOne) {
    relay.setScript(RelayMappingStandin::Script::raw, "nonsense");
    interfaces.table = {{"Wi-Fi", {"192.168.1.5", "2001:db8::5"}}};
    auto withIpv6 = collect(config("relay.test:51820"));
    ASSERT_TRUE(test::runUntilComplete(withIpv6));
    EXPECT_EQ(withIpv6.result().publicIP, "");
    EXPECT_EQ(withIpv6.result().publicPort, "");
    EXPECT_EQ(events.back(), "IPv4 mapping unavailable: StunFormatError; try IPv6");

    interfaces.table = {{"Wi-Fi", {"192.168.1.5"}}};
    auto without = collect(config("relay.test:51820"));
    ASSERT_TRUE(test::runUntilComplete(without));
    EXPECT_THROW(without.result(), StunFormatError);
}

// 0 and 65536 lie just outside the valid ports 1 to 65535. An endpoint with a bracketed IPv6 host
// is refused with the same message as one without a port.
TEST_F(CollectorTest, RefusesWhatItCannotWorkWith) {
    const struct {
        NetConfig config;
        int listenPort;
        const char* message;
    } cases[] = {
        {config("relay.test:51820"), 0, "Runtime WireGuard listen port is unavailable."},
        {config("relay.test:51820"), 65536, "Runtime WireGuard listen port is unavailable."},
        {NetConfig{}, 51852, "Core config or cloud peer is unavailable."},
        {config("[2001:db8::1]:51820"), 51852, "The entered string is not formatted correctly."},
        {config("relay.test"), 51852, "The entered string is not formatted correctly."},
    };
    for (const auto& c : cases) {
        auto snapshot = collect(c.config, c.listenPort);
        ASSERT_TRUE(test::runUntilComplete(snapshot));
        try {
            snapshot.result();
            // Reached only if no exception came. One of another type is not caught here and fails
            // the test by itself.
            ADD_FAILURE() << c.message;
        } catch (const P2PLocalNetworkCollectionException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(CollectorTest, StoppingTheWorkerEndsTheWait) {
    relay.setScript(RelayMappingStandin::Script::silent);
    interfaces.table = {{"Wi-Fi", {"192.168.1.5"}}};
    auto snapshot = collect(config("relay.test:51820"));
    // Waiting for the request makes sure that the stop meets an exchange in progress. The clock
    // stands still, so only the stop can end it.
    ASSERT_TRUE(test::runUntil([&] { return relay.requests().size() == 1; }));
    stopping.complete();
    ASSERT_TRUE(test::runUntilComplete(snapshot));
    EXPECT_THROW(snapshot.result(), P2PStateError);
}

}  // namespace
