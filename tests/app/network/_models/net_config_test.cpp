/*
 * Pins down how a tunnel configuration is read from JSON, judged usable, rendered as configuration
 * text and stored again. Most tests parse a small JSON text with configWith and then call
 * awgGoConfig, isAvailability or the peer getters on the result. Reading is strict about strings,
 * lists and flags but quietly drops interface numbers of the wrong kind. Required values are
 * checked at rendering, where the first problem found is thrown as an AwgConfigError. Being usable
 * and being renderable are separate questions, and an empty peer list answers them differently.
 */
#include "app/network/_models/net_config.h"

#include "app/network/_models/model_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumvale;

namespace {

using base::Json;

// A configuration as the control plane sends it, with the interface under "udpInterface".
Json controlPlaneConfig() {
    // The two dns values differ on purpose, so a test can tell which one was used. The h4 value is
    // the largest unsigned 32-bit number, which a signed 32-bit field could not hold.
    return Json::parse(R"({
      "udpInterface": {"address": "10.8.0.2/32", "listenPort": 51820, "privateKey": "cHJpdmF0ZQ==",
                       "dns": "10.8.0.53", "mtu": 1280, "jc": 4, "jmin": 40, "jmax": 70, "s1": 0,
                       "s2": 15, "h1": 1, "h2": 2, "h3": 3, "h4": 4294967295},
      "peers": [{"endPoint": "relay.example.net:51820", "publicKey": "cmVsYXk=",
                 "allowedIps": "10.8.0.0/24,0.0.0.0/0"}],
      "dns": "1.1.1.1",
      "hosts": [{"ip": "10.8.0.9", "domain": "nas.lan"}],
      "useExit": true
    })");
}

NetConfig configWith(const char* json) { return NetConfig::fromJson(Json::parse(json)); }

// Turns the outcome into text so that a table can compare it. Other exception types pass through
// and fail the test, and "(rendered)" matches no expected message, so a render that wrongly
// succeeds shows up as a mismatch.
std::string renderError(const NetConfig& config) {
    try {
        config.awgGoConfig();
    } catch (const AwgConfigError& error) {
        return error.what();
    }
    return "(rendered)";
}

// Fixes the order of the lines, including Jmax before Jmin, and the blank line that ends each
// section, the last one too. DNS comes from the top level, the listen port is left out, and the
// allowed addresses are joined again with a comma and a blank.
TEST(NetConfigText, OnePeerMatchesTheGoldenText) {
    EXPECT_EQ(NetConfig::fromJson(controlPlaneConfig()).awgGoConfig(),
              "[Interface]\n"
              "PrivateKey = cHJpdmF0ZQ==\n"
              "Address = 10.8.0.2/32\n"
              "DNS = 1.1.1.1\n"
              "MTU = 1280\n"
              "Jc = 4\n"
              "Jmax = 70\n"
              "Jmin = 40\n"
              "S1 = 0\n"
              "S2 = 15\n"
              "H1 = 1\n"
              "H2 = 2\n"
              "H3 = 3\n"
              "H4 = 4294967295\n"
              "\n"
              "[Peer]\n"
              "PublicKey = cmVsYXk=\n"
              "Endpoint = relay.example.net:51820\n"
              "AllowedIPs = 10.8.0.0/24, 0.0.0.0/0\n"
              "PersistentKeepalive = 25\n"
              "\n");
}

TEST(NetConfigText, TwoPeersRenderInOrderAndEveryKeepaliveIs25) {
    // Values are written as stored (the blank inside the address stays), the interface's
    // own "dns" never reaches the text, and a P2P peer keeps its short keep-alive only
    // in the model.
    NetConfig config = configWith(R"({
      "udpInterface": {"address": " 10.8.0.2/32", "privateKey": "k", "dns": "10.8.0.53"},
      "peers": [{"endPoint": "relay:1", "publicKey": "A", "allowedIps": " , ,"},
                {"endPoint": "192.168.1.20:51820", "publicKey": "B", "allowedIps": "192.168.1.0/24"}]
    })");
    (*config.peers)[1].isP2p = true;
    (*config.peers)[1].persistentkeepalive = 3;
    // The first peer's list " , ," holds nothing but blank entries, so its AllowedIPs line is
    // dropped instead of being written empty. Interface numbers that were not given leave no line
    // either.
    EXPECT_EQ(config.awgGoConfig(),
              "[Interface]\n"
              "PrivateKey = k\n"
              "Address =  10.8.0.2/32\n"
              "\n"
              "[Peer]\n"
              "PublicKey = A\n"
              "Endpoint = relay:1\n"
              "PersistentKeepalive = 25\n"
              "\n"
              "[Peer]\n"
              "PublicKey = B\n"
              "Endpoint = 192.168.1.20:51820\n"
              "AllowedIPs = 192.168.1.0/24\n"
              "PersistentKeepalive = 25\n"
              "\n");
}

struct LineCase {
    const char* name;
    const char* json;
    const char* expectedLine;  // nullptr: the line must not appear
    // Matched as the beginning of a line, so "J" rules out Jc, Jmin and Jmax at once; nullptr
    // skips the check.
    const char* unexpectedKey;
};

class NetConfigLines : public testing::TestWithParam<LineCase> {};

TEST_P(NetConfigLines, RenderOrOmitTheLine) {
    const LineCase& c = GetParam();
    const std::string text = configWith(c.json).awgGoConfig();
    if (c.expectedLine != nullptr) {
        // The line feeds on both sides force a match of the whole line, so "MTU = 0" cannot be
        // satisfied by a longer value.
        EXPECT_NE(text.find(std::string("\n") + c.expectedLine + "\n"), std::string::npos) << text;
    }
    if (c.unexpectedKey != nullptr) {
        EXPECT_EQ(text.find(std::string("\n") + c.unexpectedKey), std::string::npos) << text;
    }
    // Holds for each case because IFACE puts a listenPort into all of them.
    EXPECT_EQ(text.find("ListenPort"), std::string::npos);
}

// The argument must be a string literal holding a complete JSON value, quotes included, because it
// is joined to its neighbours at compile time. Passing "null" yields a JSON null, not a text.
#define PEER(allowed) R"("peers": [{"endPoint": "e:1", "publicKey": "p", "allowedIps": )" allowed "}]"
// Extra members must bring their own leading comma, as in R"(, "mtu": 0)"; an empty literal adds
// none.
#define IFACE(extra) R"("udpInterface": {"address": "a", "privateKey": "k", "listenPort": 51820)" extra "}"

INSTANTIATE_TEST_SUITE_P(
    Table, NetConfigLines,
    testing::Values(
        LineCase{"AllowedIpsNormalised", "{" IFACE("") ", " PEER(R"("10.0.0.1, ,fd00::1, 10.1.0.0/16,gateway")") "}",
                 "AllowedIPs = 10.0.0.1/32, fd00::1/128, 10.1.0.0/16, gateway", nullptr},
        LineCase{"ImpossiblePrefixUnchanged", "{" IFACE("") ", " PEER(R"("10.0.0.1/33")") "}",
                 "AllowedIPs = 10.0.0.1/33", nullptr},
        LineCase{"ShortFormIsNoLiteral", "{" IFACE("") ", " PEER(R"("127.1,fe80::1%eth0")") "}",
                 "AllowedIPs = 127.1, fe80::1%eth0", nullptr},
        LineCase{"RepeatsAndOrderKept", "{" IFACE("") ", " PEER(R"(" 10.0.0.2 ,10.0.0.1,10.0.0.2")") "}",
                 "AllowedIPs = 10.0.0.2/32, 10.0.0.1/32, 10.0.0.2/32", nullptr},
        LineCase{"EmptyAllowedIpsNoLine", "{" IFACE("") ", " PEER(R"("")") "}", "PersistentKeepalive = 25",
                 "AllowedIPs"},
        LineCase{"AbsentAllowedIpsNoLine", "{" IFACE("") ", " PEER("null") "}", "Endpoint = e:1", "AllowedIPs"},
        LineCase{"MtuZeroWritten", "{" IFACE(R"(, "mtu": 0)") ", " PEER("null") "}", "MTU = 0", nullptr},
        LineCase{"RealMtuIgnored", "{" IFACE(R"(, "mtu": 1420.0)") ", " PEER("null") "}", nullptr, "MTU"},
        LineCase{"TextMtuIgnored", "{" IFACE(R"(, "mtu": "1420")") ", " PEER("null") "}", nullptr, "MTU"},
        LineCase{"TextJcIgnored", "{" IFACE(R"(, "jc": "4", "h1": 1.0)") ", " PEER("null") "}", nullptr, "J"},
        LineCase{"OnlyTopLevelDns", "{" IFACE(R"(, "dns": "9.9.9.9")") ", " PEER("null") "}", nullptr, "DNS"},
        LineCase{"EmptyTopLevelDns", "{" IFACE(R"(, "dns": "9.9.9.9")") ", " PEER("null") R"(, "dns": "")" "}",
                 nullptr, "DNS"},
        LineCase{"TopLevelDnsWritten", "{" IFACE("") ", " PEER("null") R"(, "dns": "1.1.1.1, 8.8.8.8")" "}",
                 "DNS = 1.1.1.1, 8.8.8.8", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    const char* json;
    const char* message;
};

class NetConfigErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(NetConfigErrors, FirstFailingCheckDecides) {
    const NetConfig config = configWith(GetParam().json);
    // The copy shows that a render which throws leaves the model as it was.
    const NetConfig before = config;
    EXPECT_EQ(renderError(config), GetParam().message);
    EXPECT_EQ(config, before);
}

// Several entries hold more than one defect to fix the order: private key, address, DNS, presence
// of peers, then each peer's public key before its endpoint. A field's control characters are
// checked before the next field is looked at, so a tab in dns is reported although peers are
// missing as well. U+0085 takes two bytes in UTF-8, neither below 0x20, so a check for low bytes
// alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    Table, NetConfigErrors,
    testing::Values(
        ErrorCase{"NoInterface", R"({"peers": []})", "PrivateKey is required but is null or empty"},
        ErrorCase{"EmptyKeyBeatsMissingAddress", R"({"udpInterface": {"privateKey": ""}})",
                  "PrivateKey is required but is null or empty"},
        ErrorCase{"NullKey", R"({"udpInterface": {"privateKey": null, "address": "a"}})",
                  "PrivateKey is required but is null or empty"},
        ErrorCase{"AddressBeatsPeers", R"({"udpInterface": {"privateKey": "k", "address": ""}})",
                  "Address is required but is null or empty"},
        ErrorCase{"PeersAbsent", R"({"udpInterface": {"privateKey": "k", "address": "a"}})",
                  "At least one Peer is required"},
        ErrorCase{"PeersEmpty", R"({"udpInterface": {"privateKey": "k", "address": "a"}, "peers": []})",
                  "At least one Peer is required"},
        ErrorCase{"KeyBeatsEndpoint",
                  R"({"udpInterface": {"privateKey": "k", "address": "a"}, "peers": [{"publicKey": ""}]})",
                  "Peer PublicKey is required but is null or empty"},
        ErrorCase{"SecondPeerEndpoint",
                  R"({"udpInterface": {"privateKey": "k", "address": "a"},
                      "peers": [{"publicKey": "p", "endPoint": "e:1"}, {"publicKey": "q", "endPoint": ""}]})",
                  "Peer Endpoint is required but is null or empty"},
        // A value with a line break or another control character would add lines to
        // the file that the privileged tunnel service reads.
        ErrorCase{"LineFeedInKey", R"({"udpInterface": {"privateKey": "k\nFirewallBypass = 0.0.0.0/0"}})",
                  "PrivateKey must not contain control characters"},
        ErrorCase{"CarriageReturnInAddress", R"({"udpInterface": {"privateKey": "k", "address": "a\r"}})",
                  "Address must not contain control characters"},
        ErrorCase{"TabInDns", R"({"udpInterface": {"privateKey": "k", "address": "a"}, "dns": "1.1.1.1\t"})",
                  "DNS must not contain control characters"},
        ErrorCase{"DeleteInPublicKey",
                  R"({"udpInterface": {"privateKey": "k", "address": "a"}, "peers": [{"publicKey": "p\u007f"}]})",
                  "Peer PublicKey must not contain control characters"},
        ErrorCase{"C1InEndpoint",
                  R"({"udpInterface": {"privateKey": "k", "address": "a"},
                      "peers": [{"publicKey": "p", "endPoint": "e:1\u0085"}]})",
                  "Peer Endpoint must not contain control characters"},
        ErrorCase{"LineFeedInsideAllowedIps",
                  R"({"udpInterface": {"privateKey": "k", "address": "a"},
                      "peers": [{"publicKey": "p", "endPoint": "e:1",
                                 "allowedIps": "10.0.0.0/8\nFirewallBypass = 0.0.0.0/0"}]})",
                  "Peer AllowedIPs must not contain control characters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetConfigText, ControlCharactersAtTheEdgesOfAllowedIpsAreTrimmedAway) {
    const NetConfig config = configWith(R"({"udpInterface": {"privateKey": "k", "address": "a"},
        "peers": [{"publicKey": "p", "endPoint": "e:1", "allowedIps": "\n10.0.0.1\r\n,\t"}]})");
    EXPECT_NE(config.awgGoConfig().find("\nAllowedIPs = 10.0.0.1/32\n"), std::string::npos);
}

// A true isAvailability() does not promise that awgGoConfig() will succeed, nor that
// getCloudPeer() holds a value. Callers must still handle the empty optional and the exception.
TEST(NetConfigAvailability, EmptyPeerListIsUsableButHasNoCloudPeerAndDoesNotRender) {
    const NetConfig config = configWith(R"({"udpInterface": {"privateKey": "k", "address": "a"}, "peers": []})");
    EXPECT_TRUE(config.isAvailability());
    EXPECT_FALSE(config.getCloudPeer().has_value());
    EXPECT_FALSE(config.getP2pPeer().has_value());
    EXPECT_EQ(renderError(config), "At least one Peer is required");
}

// An absent peer list is unusable, unlike an empty one. Endpoints are tested for presence and not
// for form, so "e" without a port passes.
TEST(NetConfigAvailability, UsabilityTable) {
    const struct {
        const char* json;
        bool usable;
    } cases[] = {
        {R"({"udpInterface": {"privateKey": "k", "address": "a"}})", false},
        {R"({"udpInterface": {"privateKey": "k"}, "peers": []})", false},
        {R"({"udpInterface": {"address": "a"}, "peers": []})", false},
        {R"({"peers": []})", false},
        {R"({"udpInterface": {"privateKey": "k", "address": "a"}, "peers": [{"publicKey": "p", "endPoint": ""}]})",
         false},
        {R"({"udpInterface": {"privateKey": "k", "address": "a"}, "peers": [{"endPoint": "e:1"}]})", false},
        {R"({"udpInterface": {"privateKey": "k", "address": "a"}, "peers": [{"publicKey": "p", "endPoint": "e"}]})",
         true},
    };
    for (const auto& c : cases) {
        const NetConfig config = configWith(c.json);
        EXPECT_EQ(config.isAvailability(), c.usable) << c.json;
        // The two answers agree for these rows; a complete interface with an empty peer list is
        // kept out because it is usable yet has no cloud peer.
        EXPECT_EQ(config.getCloudPeer().has_value(), c.usable) << c.json;
    }
}

// Position decides the cloud peer and the flag decides the P2P peer. With the third and fourth
// peers flagged, the third wins.
TEST(NetConfigAvailability, CloudPeerIsTheFirstAndP2pPeerTheFirstFlagged) {
    NetConfig config = configWith(R"({"udpInterface": {"privateKey": "k", "address": "a"},
        "peers": [{"publicKey": "relay", "endPoint": "r:1"}, {"publicKey": "x", "endPoint": "x:1"},
                  {"publicKey": "direct", "endPoint": "d:1"}, {"publicKey": "later", "endPoint": "l:1"}]})");
    EXPECT_FALSE(config.getP2pPeer().has_value());
    (*config.peers)[2].isP2p = true;
    (*config.peers)[3].isP2p = true;
    EXPECT_EQ(config.getCloudPeer()->publicKey, "relay");
    EXPECT_EQ(config.getP2pPeer()->publicKey, "direct");
    (*config.peers)[1].endPoint = "";
    // The emptied endpoint belongs to the second peer, which is neither the relay nor flagged. It
    // still makes the whole configuration unusable, and then no P2P peer is handed out.
    EXPECT_FALSE(config.getP2pPeer().has_value());
}

// Missing or null members get defaults, but interface numbers stay unset unless they are integers
// that fit. The h4 value here is 2^64 - 1, beyond a signed 64-bit integer, and must read as absent
// instead of wrapping to -1.
TEST(NetConfigJson, ReadingDefaultsAndInterfaceNumbers) {
    const NetConfig config = configWith(R"({"udpInterface": {"mtu": 1420.0, "jc": "4", "jmin": null, "s1": 0,
        "h4": 18446744073709551615}, "peers": [{}], "dns": null, "useExit": null})");
    const UdpInterface& in = *config.updInterface;
    EXPECT_EQ(in.listenPort, "51852");
    EXPECT_EQ(in.dns, "");
    // These test presence, not value. That is why s1 is compared separately: its 0 is a value that
    // was given and must be kept.
    EXPECT_FALSE(in.mtu || in.jc || in.jmin || in.h4);
    EXPECT_EQ(in.s1, 0);
    EXPECT_EQ(config.dns, "");
    EXPECT_EQ(config.useExit, false);
    EXPECT_FALSE(config.hosts.has_value());
    EXPECT_EQ((*config.peers)[0].persistentkeepalive, 25);
    EXPECT_EQ((*config.peers)[0].isP2p, false);

    // The port is kept as text. An integer is converted and a string is taken as it is, even when
    // empty; a real number, null or a boolean gives the default 51852.
    const struct {
        const char* value;
        const char* port;
    } ports[] = {{"51820", "51820"}, {R"("6000")", "6000"}, {R"("")", ""}, {"1.5", "51852"}, {"null", "51852"},
                 {"true", "51852"}};
    for (const auto& p : ports) {
        const Json json = Json::parse(std::string(R"({"listenPort": )") + p.value + "}");
        EXPECT_EQ(UdpInterface::fromJson(json).listenPort, p.port) << p.value;
    }
}

// Unlike the interface numbers, these members do not fall back to a default when their kind is
// wrong; one bad member rejects the whole configuration. In the case with both spellings, the null
// under "udpInterface" sends the reader on to "updInterface", whose list is then refused.
TEST(NetConfigJson, MembersOfTheWrongKindFailTheReading) {
    const char* cases[] = {
        R"({"useExit": "true"})",
        R"({"dns": 53})",
        R"({"peers": {}})",
        R"({"peers": ["p"]})",
        R"({"hosts": [1]})",
        R"({"hosts": [{"ip": 10}]})",
        R"({"udpInterface": "iface"})",
        R"({"udpInterface": null, "updInterface": []})",
        R"({"udpInterface": {"address": ["a"]}})",
        R"({"udpInterface": {"privateKey": {}}})",
        R"({"udpInterface": {"dns": false}})",
        R"({"peers": [{"endPoint": 51820}]})",
        R"([])",
    };
    for (const char* json : cases) EXPECT_THROW(configWith(json), JsonTypeError) << json;
}

// Configurations arrive under "udpInterface" but are stored under "updInterface", so reading has
// to accept both names or a stored configuration would lose its interface.
TEST(NetConfigJson, StoredFormReadsBackThroughTheFallbackWithoutP2pState) {
    const NetConfig original = NetConfig::fromJson(controlPlaneConfig());
    NetConfig changed = original;
    (*changed.peers)[0].isP2p = true;
    (*changed.peers)[0].persistentkeepalive = 3;

    const Json stored = changed.toJson();
    // The exact text also fixes the order of the members and shows the port, which arrived as the
    // number 51820, being stored as a string.
    EXPECT_EQ(stored.dump(),
              R"({"updInterface":{"address":"10.8.0.2/32","listenPort":"51820","privateKey":"cHJpdmF0ZQ==",)"
              R"("mtu":1280,"dns":"10.8.0.53","jc":4,"jmin":40,"jmax":70,"s1":0,"s2":15,"h1":1,"h2":2,"h3":3,)"
              R"("h4":4294967295},"peers":[{"endPoint":"relay.example.net:51820","publicKey":"cmVsYXk=",)"
              R"("allowedIps":"10.8.0.0/24,0.0.0.0/0"}],"dns":"1.1.1.1",)"
              R"("hosts":[{"ip":"10.8.0.9","domain":"nas.lan"}],"useExit":true})");
    const NetConfig reread = NetConfig::fromJson(Json::parse(stored.dump()));
    // Compared with the original and not with the changed copy: the P2P flag and the keep-alive of
    // 3 are not stored, so they return as false and 25.
    EXPECT_EQ(reread, original);
    EXPECT_EQ(reread.awgGoConfig(), original.awgGoConfig());
}

// An absent interface or peer list is left out entirely, while absent dns and hosts are written as
// null and useExit as false. The default port is filled in by reading, not by construction, so a
// fresh UdpInterface writes null for it.
TEST(NetConfigJson, AbsentPartsAreWrittenAsThePartsSay) {
    EXPECT_EQ(NetConfig{}.toJson().dump(), R"({"dns":null,"hosts":null,"useExit":false})");
    EXPECT_EQ(UdpInterface{}.toJson().dump(),
              R"({"address":null,"listenPort":null,"privateKey":null,"mtu":null,"dns":null,"jc":null,)"
              R"("jmin":null,"jmax":null,"s1":null,"s2":null,"h1":null,"h2":null,"h3":null,"h4":null})");
    EXPECT_EQ(Peers{}.toJson().dump(), R"({"endPoint":null,"publicKey":null,"allowedIps":null})");
}

}  // namespace
