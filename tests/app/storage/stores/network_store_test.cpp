/*
 * Tests a store that keeps network state in memory and in two backends: preferences for small
 * values and per-scope maps, files for the joined networks and the device caches. Tests save
 * through the store and compare its getters with the raw text in the backends, or plant raw text
 * and load it. Refusing the writes of chosen keys shows how the store restores its state after a
 * failure. The keys are spelled out here, so renaming one in the store breaks these tests.
 */
#include "app/storage/stores/network_store.h"

#include "app/storage/backends/storage_errors.h"
#include "app/utils/logan/logan.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumvale;

namespace {

using storage_test::MemoryBackend;

// The environment given to the store is part of the prefix, so a "dev" store ignores what a
// "release" store has written.
const std::string kPrefix = "lumvale.v1.network.dev.";
const std::string kActiveId = kPrefix + "active_id";
const std::string kActiveName = kPrefix + "active_name";
const std::string kRemoved = kPrefix + "device_removed";
const std::string kServerIps = kPrefix + "server_ips";
// Looked up in the files backend, while the other named keys are looked up in the preferences.
const std::string kLocalNetworks = kPrefix + "local_networks";
const std::string kAccessModes = kPrefix + "access_modes";
const std::string kSpeedCaches = kPrefix + "speed_caches";
const std::string kDnsCaches = kPrefix + "dns_caches";

// Fails the writes of chosen keys, and records every write in order.
class KeyFailingBackend : public MemoryBackend {
public:
    // A key stays refused until the test takes it out, so an attempt by the store to write the old
    // value back to it is refused as well.
    std::set<std::string> failingKeys;
    std::vector<std::pair<std::string, std::optional<std::string>>> log;

    // The co_await makes this a coroutine, so the refusal is handed to the promise behind the
    // returned future. Both parameters are taken by value, which lets the coroutine own them for
    // as long as it runs.
    base::Future<void> write(std::string key, std::optional<std::string> value) override {
        // Recorded before the check, so refused writes appear in the log too.
        log.emplace_back(key, value);
        // Thrown before the base class writes, so the value stored under the key stays as it was.
        if (failingKeys.count(key)) throw StorageStateError("write refused for " + key);
        co_await MemoryBackend::write(std::move(key), std::move(value));
    }
};

NetworkConnectInfoM network(const char* id, std::optional<std::string> name) {
    NetworkConnectInfoM info;
    info.networkId = id;
    info.networkName = std::move(name);
    return info;
}

class NetworkStoreTest : public testing::Test {
protected:
    // Both backends are shared with the store, so a test can read and change the raw values behind
    // it, and they outlast the store that reload() replaces.
    std::shared_ptr<KeyFailingBackend> preferences = std::make_shared<KeyFailingBackend>();
    std::shared_ptr<KeyFailingBackend> files = std::make_shared<KeyFailingBackend>();
    std::unique_ptr<NetworkStore> store = std::make_unique<NetworkStore>(preferences, "dev", files);
    std::vector<LoganRecord> records;
    // The sink captures this and appends to records, so the destructor has to put the previous
    // sink back before the members are destroyed.
    Logan::Sink previousSink = Logan::setSink([this](const LoganRecord& r) { records.push_back(r); });

    ~NetworkStoreTest() override { Logan::setSink(previousSink); }

    // Gives nullopt for an absent key, which keeps it apart from a key that holds an empty text.
    std::optional<std::string> pref(const std::string& key) const {
        const auto it = preferences->values.find(key);
        if (it == preferences->values.end()) return std::nullopt;
        return it->second;
    }
    // An absent key is read as JSON null, so a comparison with an expected object or list fails.
    base::Json prefJson(const std::string& key) const { return base::Json::parse(pref(key).value_or("null")); }
    // The new store shares only the backends with the old one, so whatever it returns was read
    // from stored text and not left over in memory.
    void reload() {
        store = std::make_unique<NetworkStore>(preferences, "dev", files);
        test::await(store->load());
    }
    std::vector<std::string> messagesTagged(const char* tag) const {
        std::vector<std::string> out;
        for (const auto& r : records) {
            if (r.tag == tag) out.push_back(r.message);
        }
        return out;
    }
};

TEST_F(NetworkStoreTest, SavesTheTrimmedIdAndRemovesItForNothing) {
    test::await(store->saveActiveNetworkIdentity(" n1\t", " Home "));
    EXPECT_EQ(pref(kActiveId), "n1");
    EXPECT_EQ(pref(kActiveName), "Home");
    EXPECT_EQ(store->networkId(), "n1");
    EXPECT_EQ(store->networkName(), "Home");

    // A blank id and a missing id both mean no network. The identity is saved again in each round
    // so that both forms have something to remove.
    for (const std::optional<std::string>& cleared : {std::optional<std::string>(" "), std::optional<std::string>()}) {
        test::await(store->saveActiveNetworkIdentity("n1", "Home"));
        // Only the id is passed, yet the name has to go with it; otherwise the old name would
        // remain without a network.
        test::await(store->saveNetworkId(cleared));
        EXPECT_EQ(pref(kActiveId), std::nullopt);
        EXPECT_EQ(pref(kActiveName), std::nullopt);
        EXPECT_EQ(store->networkId(), std::nullopt);
        EXPECT_EQ(store->networkName(), std::nullopt);
    }
    // Saving the full identity is logged under the same text as saveNetworkId, with the trimmed
    // id, and a cleared id is logged as null.
    EXPECT_EQ(messagesTagged("NetworkStore").front(), "saveNetworkId: n1 ");
    EXPECT_EQ(messagesTagged("NetworkStore").back(), "saveNetworkId: null ");
}

TEST_F(NetworkStoreTest, AnIdWithoutANameKeepsTheCurrentNameOrTakesTheJoinedNetworksName) {
    // The id and the name of the second network are padded on purpose: saving "n2" below must
    // still match " n2 " and yield "Lab".
    test::await(store->saveLocalNetworks(std::vector{network("other", "Office"), network(" n2 ", " Lab ")}));
    test::await(store->saveActiveNetworkIdentity("n1", "Home"));

    // n1 is not among the joined networks, so "Home" can only be the name kept from the save
    // above, not one that was looked up.
    test::await(store->saveNetworkId("n1"));
    EXPECT_EQ(store->networkName(), "Home") << "same network: the name stays";
    test::await(store->saveNetworkId("n2"));
    EXPECT_EQ(store->networkName(), "Lab") << "the joined network's trimmed name";
    EXPECT_EQ(pref(kActiveName), "Lab");
    test::await(store->saveNetworkId("n3"));
    EXPECT_EQ(store->networkName(), std::nullopt) << "unknown network: no name";
    EXPECT_EQ(pref(kActiveName), std::nullopt);
}

TEST_F(NetworkStoreTest, AFailedIdentityWriteRestoresThePreviousValuesAndKeepsTheRemovedFlag) {
    test::await(store->saveActiveNetworkIdentity("n1", "Home"));
    test::await(store->markCurrentDeviceRemoved(true));
    // Refusing the id and the name in turn covers both halves. When the two are written one after
    // the other, one of the rounds fails after the other value has changed, and that value must be
    // put back.
    for (const std::string& failing : {kActiveId, kActiveName}) {
        SCOPED_TRACE(failing);
        preferences->failingKeys = {failing};
        EXPECT_THROW(test::await(store->saveActiveNetworkIdentity("n2", "Lab")), StorageStateError);
        preferences->failingKeys.clear();
        EXPECT_EQ(pref(kActiveId), "n1");
        EXPECT_EQ(pref(kActiveName), "Home");
        EXPECT_EQ(store->networkId(), "n1");
        EXPECT_EQ(store->networkName(), "Home");
        // The flag is cleared only by a change that succeeded, so a refused switch to n2 must
        // leave it set in memory and in the preferences.
        EXPECT_TRUE(store->currentDeviceRemoved());
        EXPECT_EQ(pref(kRemoved), "true");
    }

    test::await(store->saveNetworkId("n2"));
    EXPECT_FALSE(store->currentDeviceRemoved()) << "a successful change clears the flag";
    EXPECT_EQ(pref(kRemoved), "false");
}

// Clearing spans both backends, which share no transaction, so the store has to undo the finished
// part itself when a later write is refused.
TEST_F(NetworkStoreTest, ClearingMembershipIsAllOrNothing) {
    const std::vector joined{network("n1", "Home")};
    test::await(store->saveLocalNetworks(joined));
    test::await(store->saveActiveNetworkIdentity("n1", "Home"));
    // Raw text, so the restored file can be compared exactly with the one saved before.
    const auto storedNetworks = files->values.at(kLocalNetworks);

    files->failingKeys = {kLocalNetworks};
    EXPECT_THROW(test::await(store->clearMembership()), StorageStateError);
    EXPECT_EQ(pref(kActiveId), "n1");
    EXPECT_EQ(pref(kActiveName), "Home");
    EXPECT_EQ(store->networkId(), "n1");
    EXPECT_EQ(store->localNetworks(), joined);
    files->failingKeys.clear();
    files->values.erase(kLocalNetworks);  // lost by the failed write: the restore puts it back

    // This time the networks file can be written but the name cannot. The file was erased just
    // above, so its return with the same text shows that the restore writes from the list in
    // memory.
    preferences->failingKeys = {kActiveName};
    EXPECT_THROW(test::await(store->clearMembership()), StorageStateError);
    EXPECT_EQ(files->values.at(kLocalNetworks), storedNetworks);
    EXPECT_EQ(pref(kActiveId), "n1");

    preferences->failingKeys.clear();
    test::await(store->clearMembership());
    EXPECT_EQ(store->networkId(), std::nullopt);
    EXPECT_EQ(store->networkName(), std::nullopt);
    EXPECT_TRUE(store->localNetworks().empty());
    EXPECT_TRUE(files->values.empty());
    EXPECT_EQ(pref(kActiveId), std::nullopt);
}

TEST_F(NetworkStoreTest, JoinedNetworksChangeInMemoryOnlyAfterTheirWriteSucceeded) {
    const std::vector joined{network("n1", "Home"), network("n2", std::nullopt)};
    files->failingKeys = {kLocalNetworks};
    // Memory follows the file: after a refused write the list stays empty, instead of showing
    // networks that would be gone after a reload.
    EXPECT_THROW(test::await(store->saveLocalNetworks(joined)), StorageStateError);
    EXPECT_TRUE(store->localNetworks().empty());

    files->failingKeys.clear();
    test::await(store->saveLocalNetworks(joined));
    EXPECT_EQ(base::Json::parse(files->values.at(kLocalNetworks)).size(), 2u);
    reload();
    EXPECT_EQ(store->localNetworks(), joined);

    test::await(store->saveLocalNetworks(std::nullopt));
    EXPECT_FALSE(files->values.count(kLocalNetworks)) << "an empty list removes the file";
}

TEST_F(NetworkStoreTest, KeepsOnlyStrictAddressLiteralsOnceEach) {
    test::await(store->saveServerIps(
        {"10.0.0.5", "127.1", "1", "1.2.3.4 ", " 1.2.3.4", "", "::1", "fe80::1%eth0", "10.0.0.5", "host.example",
         "2001:db8::7", "256.1.1.1"}));
    const std::vector<std::string> kept{"10.0.0.5", "::1", "2001:db8::7"};
    EXPECT_EQ(store->serverIps(), kept);
    EXPECT_EQ(store->serverIp(), "10.0.0.5");
    EXPECT_EQ(prefJson(kServerIps), base::Json(kept));

    // The only entry is refused because of its trailing space, so the save replaces the earlier
    // three addresses with an empty list.
    test::await(store->saveServerIps({"1.2.3.4 "}));
    EXPECT_EQ(pref(kServerIps), std::nullopt) << "an emptied list removes the key";
    // No address reads as an empty text here, not as nullopt like the network id.
    EXPECT_EQ(store->serverIp(), "");
}

TEST_F(NetworkStoreTest, AWorkingAddressMovesToTheFront) {
    test::await(store->saveServerIps({"10.0.0.5", "10.0.0.7", "10.0.0.9"}));
    test::await(store->saveServerIp("10.0.0.7"));
    EXPECT_EQ(store->serverIps(), (std::vector<std::string>{"10.0.0.7", "10.0.0.5", "10.0.0.9"}));
    for (const std::optional<std::string>& refused :
         {std::optional<std::string>("not an address"), std::optional<std::string>("10.0.0.5 "),
          std::optional<std::string>()}) {
        // The counter catches even a write of the unchanged list, which a comparison of the stored
        // text would miss.
        const int writes = preferences->writes;
        test::await(store->saveServerIp(refused));
        EXPECT_EQ(preferences->writes, writes);
    }
    EXPECT_EQ(prefJson(kServerIps), base::Json({"10.0.0.7", "10.0.0.5", "10.0.0.9"}));
}

TEST_F(NetworkStoreTest, AccessModesAreKeptPerNetworkScope) {
    // The scope is trimmed, so " N " is stored as "N", and a missing network is stored under
    // "_global".
    test::await(store->saveAccessMode("p2p", " N "));
    test::await(store->saveAccessMode("relay", std::nullopt));
    EXPECT_EQ(prefJson(kAccessModes), (base::Json{{"N", "p2p"}, {"_global", "relay"}}));
    EXPECT_EQ(store->accessModeFor("N"), "p2p");
    EXPECT_EQ(store->accessModeFor(""), "relay");
    // A network without an entry gets nothing; the lookup does not fall back to the global
    // "relay".
    EXPECT_EQ(store->accessModeFor("M"), std::nullopt);

    // An empty mode and a missing mode both remove the entry of their scope.
    test::await(store->saveAccessMode("", "N"));
    test::await(store->saveAccessMode(std::nullopt, std::nullopt));
    EXPECT_EQ(store->accessModeFor("N"), std::nullopt);
    EXPECT_EQ(pref(kAccessModes), std::nullopt) << "the last entry removed removes the key";
}

TEST_F(NetworkStoreTest, AConnectionChangeClearsTheScopeItsSubScopesAndTheGlobalEntries) {
    const base::Json result{{"down", 12.5}};
    // Sub-scopes are joined by "::". For N the entries N, N::a, N::a::b, _global and _global::x go
    // and four of nine stay: "Nx" and "N:x" merely begin with the same letter, and "M::N" has N as
    // its last part. Without a network only the two global entries go, which leaves seven.
    const struct {
        const char* name;
        std::optional<std::string> networkId;
        std::set<std::string> kept;
    } cases[] = {
        {"a network", "N", {"Nx", "N:x", "M", "M::N"}},
        {"no network", std::nullopt, {"N", "N::a", "N::a::b", "Nx", "N:x", "M", "M::N"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled in each round, so the second case starts from all nine scopes again and not
        // from what the first one left.
        for (const char* scope : {"N", "N::a", "N::a::b", "Nx", "N:x", "_global", "_global::x", "M", "M::N"}) {
            test::await(store->saveSpeedTestCache(result, std::string(scope)));
            test::await(store->saveDnsLeakTestCache(result, std::string(scope)));
        }
        test::await(store->clearSpeedTestCacheForConnectionChange(c.networkId));
        const base::Json speedCaches = prefJson(kSpeedCaches);
        std::set<std::string> speedKeys;
        for (const auto& [key, value] : speedCaches.items()) speedKeys.insert(key);
        EXPECT_EQ(speedKeys, c.kept);
        EXPECT_EQ(prefJson(kDnsCaches).size(), 9u) << "the other cache is untouched";
        // The map in memory is read separately, as the checks above see only the stored text.
        EXPECT_EQ(store->speedTestCacheFor("_global::x"), std::nullopt) << "in memory too";
        test::await(store->clearDnsLeakTestCacheForConnectionChange(c.networkId));
        EXPECT_EQ(prefJson(kDnsCaches).size(), c.kept.size());
    }
    // Nx is kept in both cases, so its cached result is still there unchanged at the end.
    EXPECT_EQ(store->speedTestCacheFor("Nx"), result);
}

TEST_F(NetworkStoreTest, ForgettingANetworkClearsItsScopeInAllThreeMapsAndNothingForNoNetwork) {
    const base::Json result{{"leak", false}};
    for (const char* scope : {"N", "N::a", "Nx"}) {
        test::await(store->saveAccessMode("relay", std::string(scope)));
        test::await(store->saveSpeedTestCache(result, std::string(scope)));
        test::await(store->saveDnsLeakTestCache(result, std::string(scope)));
    }
    test::await(store->saveAccessMode("p2p", std::nullopt));

    // Forgetting no network must do nothing at all, unlike a connection change without a network,
    // which still clears the global entries.
    const int writes = preferences->writes;
    test::await(store->clearNetworkScopedData(std::nullopt));
    test::await(store->clearNetworkScopedData(" "));
    EXPECT_EQ(preferences->writes, writes);
    EXPECT_EQ(store->accessModeFor(std::nullopt), "p2p");

    // N takes N::a with it in each of the three maps, while "Nx" and the global access mode stay.
    test::await(store->clearNetworkScopedData("N"));
    EXPECT_EQ(prefJson(kAccessModes), (base::Json{{"Nx", "relay"}, {"_global", "p2p"}}));
    EXPECT_EQ(prefJson(kSpeedCaches), (base::Json{{"Nx", result}}));
    EXPECT_EQ(prefJson(kDnsCaches), (base::Json{{"Nx", result}}));
}

TEST_F(NetworkStoreTest, AScopeCacheMustBeAJsonObject) {
    EXPECT_THROW(test::await(store->saveSpeedTestCache(base::Json::array({1}), "N")), StorageArgumentError);
    EXPECT_THROW(test::await(store->saveDeviceDetailCache("N", "d1", base::Json("text"))), StorageArgumentError);
    // The shape is checked before anything is stored, so neither backend sees a write.
    EXPECT_EQ(preferences->writes + files->writes, 0);
}

TEST_F(NetworkStoreTest, LoadsEveryValueAndNamesTheActiveNetworkFromTheJoinedOnes) {
    // The active name is left out on purpose, so that the load has to look it up. Within the
    // address list the load skips "bad", the number 7 and the repeated address, leaving two of
    // five entries.
    preferences->values = {
        {kActiveId, " n2 "},
        {kRemoved, "true"},
        {kPrefix + "bound_devices_total", "3"},
        {kServerIps, R"(["10.0.0.1","bad",7,"10.0.0.1","::1"])"},
        {kAccessModes, R"({"n2":"p2p","_global":5})"},
        {kSpeedCaches, R"({"n2":{"down":1}})"},
        {"lumvale.v1.network.release.active_id", "other environment"},
    };
    files->values[kLocalNetworks] = base::Json::array({network("n1", "Home").toJson(), network("n2", "Lab").toJson()}).dump();
    test::await(store->load());

    EXPECT_EQ(store->networkId(), "n2");
    EXPECT_EQ(store->networkName(), "Lab");
    // Loading therefore writes as well: the name found for n2 goes to the preferences.
    EXPECT_EQ(pref(kActiveName), "Lab") << "the looked-up name is stored";
    EXPECT_TRUE(store->currentDeviceRemoved());
    EXPECT_EQ(store->boundDevicesTotal(), 3);
    EXPECT_EQ(store->serverIps(), (std::vector<std::string>{"10.0.0.1", "::1"}));
    EXPECT_EQ(store->accessModeFor("n2"), "p2p");
    EXPECT_EQ(store->accessModeFor(std::nullopt), "5") << "values are read as texts";
    EXPECT_EQ(store->speedTestCacheFor("n2"), (base::Json{{"down", 1}}));
    EXPECT_EQ(store->localNetworks().size(), 2u);
    EXPECT_EQ(messagesTagged("NetworkStore"), std::vector<std::string>{"loadNetworkId: n2 "});

    // A count that is no number loads as none, and "TRUE" is not the exact text "true", so the
    // flag loads as false. Neither makes the load fail.
    preferences->values = {{kPrefix + "bound_devices_total", "three"}, {kRemoved, "TRUE"}};
    files->values.clear();
    // Drops the message of the first load, as the last check expects exactly one record from the
    // reload.
    records.clear();
    reload();
    EXPECT_EQ(store->networkId(), std::nullopt);
    EXPECT_FALSE(store->currentDeviceRemoved());
    EXPECT_EQ(store->boundDevicesTotal(), std::nullopt);
    EXPECT_EQ(messagesTagged("NetworkStore"), std::vector<std::string>{"loadNetworkId: null "});
}

TEST_F(NetworkStoreTest, AStoredValueOfTheWrongShapeFailsTheLoad) {
    // The outer shape must fit: a list for addresses and joined networks, an object for the scope
    // maps, and an object for each entry of a cache map. The joined networks also fail on
    // truncated JSON, on an element that is no object and on a member of the wrong kind.
    const struct {
        std::string key;
        const char* text;
        bool inFile;
    } cases[] = {
        {kServerIps, "10.0.0.1", false},      {kServerIps, R"({"a":"10.0.0.1"})", false},
        {kAccessModes, R"(["p2p"])", false},  {kSpeedCaches, R"({"n":[1]})", false},
        {kDnsCaches, R"({"n":"text"})", false}, {kLocalNetworks, R"({"networkId":"n"})", true},
        {kLocalNetworks, "[{", true},         {kLocalNetworks, "[5]", true},
        {kLocalNetworks, R"([{"networkId":"n","netConfig":"n2"}])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.text);
        // Leaves the bad value as the only stored one, so a failure of the load can come from
        // nothing else.
        preferences->values.clear();
        files->values.clear();
        (c.inFile ? files : preferences)->values[c.key] = c.text;
        EXPECT_THROW(test::await(store->load()), StoredValueFormatError);
    }
}

TEST_F(NetworkStoreTest, DeviceCachesAreKeyedByTheTrimmedNetworkAndTheDevicesLettersAndDigits) {
    const base::Json detail{{"name", "router"}};
    test::await(store->saveDeviceDetailCache(" n1 ", "ab:cd-01:ef", detail));
    test::await(store->saveBoundDeviceListCache("n1", base::Json{{"total", 1}}));
    // The device id loses its separators and is put in upper case: "ab:cd-01:ef" becomes
    // "ABCD01EF". "AB-CD-01-EF" gives the same key, so both spellings share one cache file.
    EXPECT_EQ(files->values.count(kPrefix + "device_detail.n1.ABCD01EF"), 1u);
    EXPECT_EQ(files->values.count(kPrefix + "bound_device_list.n1"), 1u);
    EXPECT_EQ(test::await(store->readDeviceDetailCache("n1", "AB-CD-01-EF")), detail);
    EXPECT_EQ(test::await(store->readBoundDeviceListCache("n1")), (base::Json{{"total", 1}}));

    const int writes = files->writes;
    // ":-:" has no letters or digits left to form a key, and the next two calls have no network.
    // Such saves are skipped without an error.
    test::await(store->saveDeviceDetailCache("n1", ":-:", detail));
    test::await(store->saveDeviceDetailCache(std::nullopt, "ab", detail));
    test::await(store->saveBoundDeviceListCache(" ", detail));
    EXPECT_EQ(files->writes, writes);
    // Reads without a usable key answer with none, matching the skipped saves.
    EXPECT_EQ(test::await(store->readDeviceDetailCache("n1", ":-:")), std::nullopt);
    EXPECT_EQ(test::await(store->readBoundDeviceListCache(std::nullopt)), std::nullopt);

    // Saving no detail deletes the file, and the third spelling of the id still reaches the same
    // key.
    test::await(store->saveDeviceDetailCache("n1", "abcd01ef", std::nullopt));
    EXPECT_FALSE(files->values.count(kPrefix + "device_detail.n1.ABCD01EF"));
}

TEST_F(NetworkStoreTest, ADamagedDeviceCacheIsLoggedDeletedAndReadAsNone) {
    // One text is valid JSON of the wrong type, the other is cut off, so each has its own reason
    // in the log. Only the second contains "secret", which makes it the one that would reveal a
    // logged cache text.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {{"[1,2]", "expected a JSON object, found array"}, {"{\"secret\":", "not valid JSON"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        records.clear();
        files->values[kPrefix + "device_detail.n1.D1"] = c.text;
        files->values[kPrefix + "bound_device_list.n1"] = c.text;
        // Unlike load(), which fails on a damaged value, these reads recover: the caller gets
        // none, and the deletion keeps the same file from being reported at the next read.
        EXPECT_EQ(test::await(store->readDeviceDetailCache("n1", "d1")), std::nullopt);
        EXPECT_EQ(test::await(store->readBoundDeviceListCache("n1")), std::nullopt);
        EXPECT_TRUE(files->values.empty()) << "both files deleted";
        // An assertion, because the loop below indexes both records; they come in the order of the
        // two reads.
        ASSERT_EQ(records.size(), 2u);
        const std::string prefixes[] = {"NetworkStore: invalid device detail cache: ",
                                        "NetworkStore: invalid bound device list cache: "};
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(records[i].type, LoganLogType::error);
            EXPECT_EQ(records[i].tag, "NetworkStore");
            // rfind with position 0 can only match at the start, so the result 0 means that the
            // message begins with this text.
            EXPECT_EQ(records[i].message.rfind(prefixes[i] + c.error, 0), 0u) << records[i].message;
            EXPECT_NE(records[i].message.find('\n'), std::string::npos) << "followed by the stack";
            EXPECT_EQ(records[i].message.find("secret"), std::string::npos) << "the cache's text stays out of the log";
        }
    }
}

}  // namespace
