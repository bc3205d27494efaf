/*
 * Covers how a network record is read from JSON and written back. One sample object feeds the
 * tests of the full reader, the writer and the summary reader, while small inline objects supply
 * the edge cases. The full reader fails on members of the wrong kind and leaves the join time out;
 * the summary reader takes the join time leniently and skips parts it has no use for. The round
 * trip runs from JSON to record to text and back, so the stored form is tested as it would be read
 * later.
 */
#include "app/network/_models/network_connect_info_m.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumvale;

namespace {

using base::Json;

// Each call parses a new object, so a test may alter its own copy. The values are picked to show
// rules: "model" is blank and "deviceModel" is padded to exercise the fallback, and "joinTime" is
// filled so that its absence after a full read means something.
Json fullNetwork() {
    return Json::parse(R"({
      "model": "  ", "deviceModel": " X1 ", "networkId": "n-1", "networkName": "Home",
      "enableStatus": true, "internetExitIp": "203.0.113.7",
      "devices": [{"type": "gateway", "id": "d1", "name": "Dongle", "channelIp": "10.9.0.1",
                   "virtualIp": "10.8.0.1", "allowedAccess": true, "onlineStatus": 1, "model": "X1"}],
      "netConfig": {"udpInterface": {"address": "10.8.0.2/32", "privateKey": "k", "mtu": 1280},
                    "peers": [{"endPoint": "relay:51820", "publicKey": "p", "allowedIps": "0.0.0.0/0"}],
                    "dns": "1.1.1.1"},
      "hosts": [{"ip": "10.8.0.9", "domain": "nas.lan"}],
      "joinTime": 1700000000,
      "useInternetExit": false, "globalInternetType": 2.5, "globalInternetExitName": "Exit",
      "globalInternetExitLocation": "Somewhere", "globalInternetExitLocationCode": "SW",
      "connectionInfo": {"rate": 100, "source": "s",
                         "connection": [{"id": "c1", "target": "10.8.0.1", "type": 1, "allowedIps": "10.9.0.0/24",
                                         "sourceToTarget": true, "targetToSource": false}]}
    })");
}

// Returns the keys in the object's own order, so comparing them with a vector checks the order as
// well as the presence of keys.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(NetworkConnectInfoM, FullFormReadsEverythingButTheJoinTime) {
    const NetworkConnectInfoM network = NetworkConnectInfoM::fromJson(fullNetwork());
    // The blank "model" is passed over and " X1 " from "deviceModel" is trimmed to "X1".
    EXPECT_EQ(network.model, "X1");
    EXPECT_FALSE(network.joinTime.has_value());
    // JsonNumber holds fractions as well as integers, so 2.5 is not cut to 2. The explicit
    // std::int64_t below makes the expected value a 64-bit integer.
    EXPECT_EQ(network.globalInternetType, JsonNumber(2.5));
    EXPECT_EQ((*network.devices)[0].onlineStatus, JsonNumber(std::int64_t{1}));
    // The member is spelled updInterface, but it is filled from the key "udpInterface"; the two
    // spellings must not be mixed up when either side changes.
    EXPECT_EQ(network.netConfig->updInterface->mtu, 1280);
    EXPECT_EQ(network.connectionInfo->connection.at(0).target, "10.8.0.1");
    EXPECT_EQ(network.hosts->at(0).domain, "nas.lan");
}

TEST(NetworkConnectInfoM, StoredNetworkReadsBackWholeExceptTheJoinTime) {
    NetworkConnectInfoM original = NetworkConnectInfoM::fromJson(fullNetwork());
    // Set by hand because the full reader leaves it empty. Without a value here, the key list
    // below could not show that the writer drops a join time that is set.
    original.joinTime = 1700000000;
    const Json stored = original.toJson();
    // Ten scalar keys come first and the four nested parts last, whatever their order in the input
    // was.
    EXPECT_EQ(keysOf(stored),
              (std::vector<std::string>{"model", "networkId", "networkName", "enableStatus", "internetExitIp",
                                        "useInternetExit", "globalInternetType", "globalInternetExitName",
                                        "globalInternetExitLocation", "globalInternetExitLocationCode", "devices",
                                        "netConfig", "hosts", "connectionInfo"}));
    EXPECT_EQ(stored["globalInternetType"].dump(), "2.5");

    // Going through text rather than the Json object also proves that the dumped form parses
    // again.
    NetworkConnectInfoM reread = NetworkConnectInfoM::fromJson(Json::parse(stored.dump()));
    EXPECT_FALSE(reread.joinTime.has_value());
    // The stored form carries no join time, so it is copied over to keep it from deciding the
    // comparison below.
    reread.joinTime = original.joinTime;
    EXPECT_EQ(reread, original);
    // The configuration is built from the nested parts, so a stored copy that lost a detail of
    // them could produce a different one.
    EXPECT_EQ(reread.netConfig->awgGoConfig(), original.netConfig->awgGoConfig());
}

TEST(NetworkConnectInfoM, AbsentPartsAreNotWrittenAndScalarsAreNull) {
    const Json empty = NetworkConnectInfoM{}.toJson();
    // Of the fourteen keys of a full network, the four nested parts are left out when unset and
    // the ten scalars remain as null.
    EXPECT_EQ(empty.size(), 10u);
    for (const auto& item : empty.items()) EXPECT_TRUE(item.value().is_null()) << item.key();
    // Nested records differ from the network itself: a connection or device with nothing set still
    // writes its whole key set.
    EXPECT_EQ(Connection{}.toJson().dump(),
              R"({"id":null,"target":null,"type":null,"allowedIps":null,"sourceToTarget":null,"targetToSource":null})");
    EXPECT_EQ(keysOf(Devices{}.toJson()), (std::vector<std::string>{"type", "id", "name", "channelIp", "virtualIp",
                                                                     "allowedAccess", "onlineStatus", "model"}));
}

TEST(NetworkConnectInfoM, ModelComesFromTheFirstNonBlankTextOfTwoKeys) {
    // "model" is tried first, then "deviceModel"; each is trimmed and skipped when blank. A value
    // that is not text counts as missing instead of failing the read, so 7 with "X1" gives "X1"
    // and 7 with "  " gives none. Both readers must agree on this rule.
    const struct {
        const char* json;
        std::optional<std::string> model;
    } cases[] = {
        {R"({"model": " ", "deviceModel": " X1 "})", "X1"},
        {R"({"model": 7, "deviceModel": "X1"})", "X1"},
        {R"({"model": " M2\t", "deviceModel": "X1"})", "M2"},
        {R"({"model": 7, "deviceModel": "  "})", std::nullopt},
        {R"({"deviceModel": null})", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkConnectInfoM::fromJson(Json::parse(c.json)).model, c.model) << c.json;
        EXPECT_EQ(NetworkConnectInfoM::fromJsonToList(Json::parse(c.json)).model, c.model) << c.json;
    }
}

TEST(NetworkConnectInfoM, SummaryFormReadsOnlyItsKeysAndALenientJoinTime) {
    Json entry = fullNetwork();
    entry["devices"] = 5;  // not read by the summary form, so not checked either
    const NetworkConnectInfoM summary = NetworkConnectInfoM::fromJsonToList(entry);
    EXPECT_EQ(summary.networkId, "n-1");
    EXPECT_EQ(summary.networkName, "Home");
    EXPECT_EQ(summary.enableStatus, true);
    EXPECT_EQ(summary.joinTime, 1700000000);
    // The entry does contain a netConfig, a connectionInfo and an exit address, so their absence
    // here shows that the summary form passes over them.
    EXPECT_FALSE(summary.netConfig || summary.devices || summary.connectionInfo || summary.internetExitIp);

    // Numbers are cut toward zero, so -1.9 gives -1, and 1e300 is held at INT64_MAX instead of
    // overflowing. The text "5" is accepted, but " 5" with its leading blank is not. Booleans,
    // null and other texts give none without failing the read.
    const struct {
        const char* joinTime;
        std::optional<std::int64_t> expected;
    } cases[] = {{"5.0", 5},         {R"("5")", 5},        {"-1.9", -1},         {R"("abc")", std::nullopt},
                 {"null", std::nullopt}, {"true", std::nullopt}, {"1e300", INT64_MAX}, {R"(" 5")", std::nullopt}};
    for (const auto& c : cases) {
        // The table value is pasted in as raw JSON, so its own quotes decide whether the reader
        // meets a text or a number.
        const Json json = Json::parse(std::string(R"({"joinTime": )") + c.joinTime + "}");
        EXPECT_EQ(NetworkConnectInfoM::fromJsonToList(json).joinTime, c.expected) << c.joinTime;
    }
    EXPECT_FALSE(NetworkConnectInfoM::fromJsonToList(Json::object()).joinTime.has_value());
    // The leniency ends at the join time: a network name of the wrong kind still throws.
    EXPECT_THROW(NetworkConnectInfoM::fromJsonToList(Json::parse(R"({"networkName": 1})")), JsonTypeError);
}

TEST(NetworkConnectInfoM, MembersOfTheWrongKindFailTheWholeNetwork) {
    // Once connectionInfo is present, its rate, source and connection list are required, and a
    // null source is refused as well. Integers are strict here: a rate of 1.0 fails although its
    // value is whole, and so does a type of 1.5. An error deep inside a list fails the whole
    // network instead of dropping that element.
    const char* cases[] = {
        R"({"connectionInfo": {"source": "s", "connection": []}})",
        R"({"connectionInfo": {"rate": 1.0, "source": "s", "connection": []}})",
        R"({"connectionInfo": {"rate": 1, "source": null, "connection": []}})",
        R"({"connectionInfo": {"rate": 1, "source": "s"}})",
        R"({"connectionInfo": {"rate": 1, "source": "s", "connection": {}}})",
        R"({"connectionInfo": {"rate": 1, "source": "s", "connection": [1]}})",
        R"({"connectionInfo": {"rate": 1, "source": "s", "connection": [{"type": 1.5}]}})",
        R"({"connectionInfo": {"rate": 1, "source": "s", "connection": [{"sourceToTarget": "true"}]}})",
        R"({"connectionInfo": []})",
        R"({"enableStatus": "true"})",
        R"({"networkId": 42})",
        R"({"devices": [1]})",
        R"({"devices": [{"onlineStatus": "1"}]})",
        R"({"globalInternetType": "2"})",
        R"({"netConfig": "x"})",
        R"({"netConfig": {"useExit": "true"}})",
        R"({"hosts": {}})",
        R"("network")",
    };
    for (const char* json : cases) {
        EXPECT_THROW(NetworkConnectInfoM::fromJson(Json::parse(json)), JsonTypeError) << json;
    }
    // Null in place of a whole part or an optional scalar reads as absent, unlike the null source
    // inside connectionInfo above.
    const NetworkConnectInfoM nulls = NetworkConnectInfoM::fromJson(
        Json::parse(R"({"connectionInfo": null, "netConfig": null, "devices": null, "enableStatus": null})"));
    EXPECT_FALSE(nulls.connectionInfo || nulls.netConfig || nulls.devices || nulls.enableStatus);
}

}  // namespace
