/*
 * Checks how peer addresses and ports are vetted, how they are combined into an ordered list of
 * connection candidates, and how reply fields are rendered for a log. The address tests cover the
 * single checks; the BuildP2PCandidates tests start from a local snapshot and a server reply that
 * together yield three candidates, then change one or a few values and see which candidates go.
 * The last test reads fields of one reply and checks which values appear as they are and which are
 * hashed or redacted.
 */
#include "app/awg/p2p/p2p_candidate.h"
#include "app/awg/p2p/p2p_protocol_field.h"
#include "app/utils/text_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace lumvale;

// Results are trimmed, lower-cased and compressed. The accepted range is 2000::/3, so 3fff::1 is
// the last prefix in and 4000::1 the first one out; link-local, unique local, scoped and
// IPv4-mapped addresses give nothing.
TEST(P2PAddressTests, NormalizeIpv6KeepsOnlyGlobalUnicast) {
    const struct {
        std::optional<std::string> in;
        std::optional<std::string> out;
    } cases[] = {
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"  2400:cb00::1  ", "2400:cb00::1"},
        {"3fff::1", "3fff::1"},
        {"4000::1", std::nullopt},
        {"fe80::1", std::nullopt},
        {"fd00::1", std::nullopt},
        {"2001:db8::1%eth0", std::nullopt},
        {"::ffff:1.2.3.4", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // The input goes into the failure message, because all cases share this one line.
    for (const auto& c : cases) EXPECT_EQ(normalizeP2PIpv6(c.in), c.out) << c.in.value_or("<absent>");
}

// Private addresses pass, since a LAN path needs them. Loopback, link-local, multicast and the
// unspecified address do not. The text must be a full dotted quad: "127.1" is refused, and so is a
// leading blank, which the IPv6 check above would trim.
TEST(P2PAddressTests, Ipv4MustBeUsable) {
    const struct {
        std::optional<std::string> in;
        std::optional<std::string> out;
    } cases[] = {
        {"192.168.1.5", "192.168.1.5"}, {"8.8.8.8", "8.8.8.8"},   {"127.0.0.1", std::nullopt},
        {"169.254.1.1", std::nullopt},  {"224.0.0.1", std::nullopt}, {"0.0.0.0", std::nullopt},
        {"127.1", std::nullopt},        {" 1.2.3.4", std::nullopt},  {"2001:db8::1", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(p2pIpv4(c.in), c.out) << c.in.value_or("<absent>");
}

TEST(P2PAddressTests, PortIsADecimalFrom1To65535) {
    // Leading zeros are allowed as long as the text stays within five digits and the value in
    // range: "00080" is 80.
    for (const char* valid : {"1", "51820", "65535", "00080"}) EXPECT_TRUE(validP2PPort(valid)) << valid;
    for (const char* invalid : {"", "0", "65536", "-1", "+80", "80a", " 80", "123456", "8.0"}) {
        EXPECT_FALSE(validP2PPort(invalid)) << invalid;
    }
}

class BuildP2PCandidates : public ::testing::Test {
protected:
    // Shares its public address with the reply below, which is what makes a LAN candidate
    // possible.
    P2PLocalNetworkSnapshot local{"203.0.113.5", "40001", "192.168.1.5", "51852", "key", "2001:db8::5"};
    base::Json reply{{"api", "/get/network/ack"},        {"serverPublicIP", "203.0.113.5"},
                     {"serverWanIP", "192.168.1.20"},    {"serverWireGuardPort", "51820"},
                     {"serverPublicPort", "40000"},      {"serverIPv6", "2001:DB8::20"}};
};

TEST_F(BuildP2PCandidates, SamePublicAddressGivesAllThreeLanFirst) {
    // The last argument is the local listen port. It becomes the local port of the lan and ipv6
    // candidates, while the public one uses the snapshot's public port 40001. Likewise the first
    // two aim at serverWireGuardPort and the public one at serverPublicPort.
    const auto c = buildP2PCandidates(local, reply, "51852");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], (P2PCandidate{P2PCandidateKind::lan, "192.168.1.5", "51852", "192.168.1.20:51820"}));
    EXPECT_EQ(c[1], (P2PCandidate{P2PCandidateKind::ipv6, "2001:db8::5", "51852", "[2001:db8::20]:51820"}));
    EXPECT_EQ(c[2], (P2PCandidate{P2PCandidateKind::publicIpv4, "203.0.113.5", "40001", "203.0.113.5:40000"}));
}

TEST_F(BuildP2PCandidates, PublicEndpointEqualToAnEarlierOneIsDropped) {
    reply["serverWanIP"] = "203.0.113.5";
    reply["serverPublicPort"] = "51820";
    const auto c = buildP2PCandidates(local, reply, "51852");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].endpoint, "203.0.113.5:51820");
    EXPECT_EQ(c[1].kind, P2PCandidateKind::ipv6);
}

TEST_F(BuildP2PCandidates, WithoutServerWireGuardPortOnlyThePublicPathRemains) {
    // The lan and ipv6 endpoints are both built with this port, so both go; the public endpoint
    // has a port of its own.
    reply.erase("serverWireGuardPort");
    const auto c = buildP2PCandidates(local, reply, "51852");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, P2PCandidateKind::publicIpv4);
}

TEST_F(BuildP2PCandidates, NumbersAreTakenAsTextAndOtherValuesDropCandidates) {
    // An integer reads as "51820", which is a valid port, so the lan candidate survives.
    reply["serverWireGuardPort"] = 51820;
    reply["serverPublicPort"] = 40000.0;  // "40000.0" is no port
    // An array is neither text nor number, so the ipv6 candidate goes. With the public port
    // unusable too, only lan is left.
    reply["serverIPv6"] = base::Json::array({"2001:db8::20"});
    const auto c = buildP2PCandidates(local, reply, "51852");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].endpoint, "192.168.1.20:51820");
}

TEST_F(BuildP2PCandidates, InvalidListenPortOrNonObjectReplyGiveNothingOrLess) {
    // A bad listen port empties the whole list, even the public candidate that does not carry that
    // port.
    EXPECT_TRUE(buildP2PCandidates(local, reply, "0").empty());
    EXPECT_TRUE(buildP2PCandidates(local, base::Json(42), "51852").empty());
    local.publicIP.clear();
    const auto c = buildP2PCandidates(local, reply, "51852");
    ASSERT_EQ(c.size(), 1u);  // no public address: neither lan nor the public path
    EXPECT_EQ(c[0].kind, P2PCandidateKind::ipv6);
}

TEST(P2PProtocolField, ShowsOnlyWhatIsSafe) {
    const base::Json reply{{"peerStatus", true},
                           {"serverPublicIP", "203.0.113.5"},
                           {"serverWireGuardPublicKey", "c2VjcmV0LWtleQ=="},
                           {"serverPublicPort", "40000"},
                           {"serverWanIP", "not an address"},
                           {"networkStatus", std::string(200, 'x')},
                           {"other", "text"},
                           {"list", base::Json::array({1})},
                           {"n", nullptr}};
    EXPECT_EQ(p2pProtocolField(reply, "peerStatus"), "peerStatusPresent=true peerStatusType=bool peerStatusValue=true");
    EXPECT_EQ(p2pProtocolField(reply, "missing"), "missingPresent=false missingType=missing");
    // An accepted address is shown in full, with the first 16 hex digits of its SHA-256 and its
    // length; the port further down gets a length but no hash.
    EXPECT_EQ(p2pProtocolField(reply, "serverPublicIP"),
              "serverPublicIPPresent=true serverPublicIPType=string serverPublicIPValue=\"203.0.113.5\" "
              "serverPublicIPHash=" + text_util::sha256Hex("203.0.113.5").substr(0, 16) + " serverPublicIPChars=11");
    // The key must not appear even in part, so the test searches for the start of its text and
    // expects a hash in the value's place.
    const std::string key = p2pProtocolField(reply, "serverWireGuardPublicKey");
    EXPECT_EQ(key.find("c2VjcmV0"), std::string::npos) << key;
    EXPECT_NE(key.find("Value=\"sha256:"), std::string::npos) << key;
    EXPECT_EQ(p2pProtocolField(reply, "serverPublicPort"),
              "serverPublicPortPresent=true serverPublicPortType=string serverPublicPortValue=\"40000\" serverPublicPortChars=5");
    // The name alone does not let a value through: text that is no address is redacted, and only
    // its length of 14 remains.
    EXPECT_EQ(p2pProtocolField(reply, "serverWanIP"),
              "serverWanIPPresent=true serverWanIPType=string serverWanIPValue=\"<redacted>\" serverWanIPChars=14");
    EXPECT_EQ(p2pProtocolField(reply, "networkStatus"),
              "networkStatusPresent=true networkStatusType=string networkStatusValue=\"<redacted>\" networkStatusChars=200");
    // A name without a display rule is redacted even when its text is harmless. Lists are redacted
    // as well and have no length, while null is shown as it is.
    EXPECT_EQ(p2pProtocolField(reply, "other"), "otherPresent=true otherType=string otherValue=\"<redacted>\" otherChars=4");
    EXPECT_EQ(p2pProtocolField(reply, "list"), "listPresent=true listType=list listValue=\"<redacted>\"");
    EXPECT_EQ(p2pProtocolField(reply, "n"), "nPresent=true nType=null nValue=null");
}

}  // namespace
