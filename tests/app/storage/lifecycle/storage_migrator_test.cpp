// The migration of an earlier installation's data, run by the real bootstrap
// over a real preferences file and encrypted files.
#include "app/configs/channel_type.h"
#include "app/storage/backends/storage_errors.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/storage/lifecycle/legacy_conversion.h"
#include "app/utils/logan/logan.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace lumvale;

namespace {

using storage_test::MemorySecureStorage;

// A preferences file on which writes of chosen keys do not land, as a store
// that silently drops a write would behave.
class RefusingPreferencesFile : public PreferencesFile {
public:
    using PreferencesFile::PreferencesFile;
    // Writes to these keys vanish without an error, so the migration can notice only by reading
    // the destination back. While the set is empty the file behaves like its base.
    std::set<std::string> refused;

    void setValue(const std::string& key, base::Json value) override {
        if (!refused.count(key)) PreferencesFile::setValue(key, std::move(value));
    }
};

// A secure storage on which writes of chosen keys do not land.
class RefusingSecureStorage : public MemorySecureStorage {
public:
    std::set<std::string> refused;

    // A refused write completes like one that succeeded. The key is looked up before it is moved
    // into the base's write; the other way round the lookup would see a moved-from string.
    base::Future<void> write(std::string key, std::string value) override {
        if (!refused.count(key)) co_await MemorySecureStorage::write(std::move(key), std::move(value));
    }
};

// Builds a legacy key that belongs to one environment: bound("token_") is
// "token_ChannelType.release". Values of a single network add its id after that, as in
// "connection_access_mode_ChannelType.release_n1".
std::string bound(const std::string& prefix, const char* environment = "release") {
    return prefix + "ChannelType." + environment;
}

class StorageMigration : public testing::Test {
protected:
    // Has to be declared first, since the initialisers of the members below call inRoot, which
    // reads it.
    QTemporaryDir root;
    QString keyPath = inRoot("installation/install.key");
    QString sensitive = inRoot("storage/sensitive");
    std::shared_ptr<RefusingPreferencesFile> preferencesFile =
        std::make_shared<RefusingPreferencesFile>(inRoot("preferences.json"));
    std::shared_ptr<RefusingSecureStorage> secure = std::make_shared<RefusingSecureStorage>();
    int residueClears = 0;
    // The stores log as they load; those lines stay out of the real log file.
    std::vector<LoganRecord> records;
    Logan::Sink previousSink = Logan::setSink([this](const LoganRecord& r) { records.push_back(r); });

    QString inRoot(const char* path) const { return QDir(root.path()).filePath(QString::fromUtf8(path)); }

    // The sink writes to `records`, so it is replaced before the members go. The channel type is
    // process-wide and a migrated index can change it, so it is put back for the next test.
    ~StorageMigration() override {
        Logan::setSink(previousSink);
        AppConfig::setDefChannelType(ChannelType::release);
    }

    // Each start gets the same preferences file and secure storage, so a test can plant data,
    // refuse writes and lift the refusal between two starts. The network storage comes from the
    // standard factory and not from a fake, because the moved network values are read back through
    // it.
    std::shared_ptr<AppStorage> bootstrap() {
        StorageBootstrapInputs inputs{
            [this]() -> base::Future<void> {
                ++residueClears;
                co_return;
            },
            std::make_shared<InstallationKeyStore>(keyPath),
            std::make_shared<LegacyStorageReader>(preferencesFile, secure),
            std::make_shared<PreferencesBackend>(preferencesFile),
            secure,
            sensitive,
            NetworkStorageFactory::standard(),
        };
        return test::await(AppStorage::bootstrapWith(std::move(inputs)));
    }

    // Back to a machine that holds only what the case puts there.
    void startOver() {
        // The stores are emptied in place and not replaced. The collected log records stay, so a
        // test that counts lines must not rely on this.
        QFile::remove(keyPath);
        QDir(sensitive).removeRecursively();
        preferencesFile->clear();
        preferencesFile->refused.clear();
        secure->items.clear();
        secure->refused.clear();
        residueClears = 0;
    }
    // Goes through the refusing setValue, so a key that is in `refused` would not be planted
    // either.
    void put(const std::string& key, base::Json value) { preferencesFile->setValue(key, std::move(value)); }
    // Keeps the order in which the lines were logged; the test of the damaged networks compares
    // them by position.
    std::vector<std::string> messagesTagged(const char* tag) const {
        std::vector<std::string> out;
        for (const auto& r : records) {
            if (r.tag == tag) out.push_back(r.message);
        }
        return out;
    }
    std::optional<base::Json> pref(const std::string& key) const { return preferencesFile->value(key); }
    bool has(const std::string& key) const { return pref(key).has_value(); }
};

// Written by the record's own toJson(), so the member names are those the migration reads. Callers
// pass the object itself or its dump() as text, since legacy lists can hold both.
base::Json networkJson(const char* id, const char* name) {
    NetworkConnectInfoM info;
    info.networkId = id;
    info.networkName = name;
    return info.toJson();
}

TEST_F(StorageMigration, MovesEveryValueOfTheRunsEnvironmentIntoItsStoreAndRemovesTheLegacyKeys) {
    // The values come in the mixed forms the migration has to accept: numbers and flags as
    // themselves or as text, records as objects or as JSON text. Some parts are unusable on
    // purpose. " n1 " must lose its spaces, the 5 among the networks and "bad" among the addresses
    // are left out, and "soon" is no lock time.
    const std::vector<std::pair<std::string, base::Json>> legacy{
        {bound("token_"), "guest"},
        {bound("userToken_"), "user token"},
        {bound("user_info_"), base::Json{{"id", "7"}, {"username", "ann"}}},  // a map, not JSON text
        {"language", "zh"},
        {"appThemeMode", 2},
        {bound("appVersion_"), "1.2.3"},
        {"channel_type", 2},
        {bound("launch_welcome_shown_"), true},
        {bound("network_id_"), " n1 "},
        {bound("remove_"), "true"},
        {bound("network_list_"), base::Json::array({networkJson("n1", "Home").dump(), networkJson("n2", "Lab"), 5})},
        {bound("server_ips_"), base::Json::array({"10.0.0.1", "bad", "10.0.0.2"})},
        {bound("server_ip_"), "10.0.0.9"},
        {bound("bound_devices_total_"), "4"},
        {bound("access_code_lock_until_"), 1700000000000},
        {bound("binding_code_lock_until_"), "soon"},
        {bound("connection_access_mode_"), "relay"},
        {bound("connection_access_mode_") + "_n1", "p2p"},
        {bound("connection_speed_test_cache_") + "_n1", R"({"down":3})"},
        {bound("connection_dns_leak_test_cache_"), base::Json{{"leak", false}}},
        {"cached_device_unique_id", "legacy install"},
    };
    for (const auto& [key, value] : legacy) put(key, value);
    // The run is in release, so the keys of dev must be left alone, including the one that belongs
    // to a single network.
    const std::vector<std::string> otherEnvironment{bound("token_", "dev"), bound("connection_access_mode_", "dev"),
                                                    bound("connection_access_mode_", "dev") + "_n1"};
    for (const auto& key : otherEnvironment) put(key, "other");
    secure->items["clientId"] = "client 7";
    // A second source for the installation id. It is not used here, because the preference
    // "cached_device_unique_id" already gives one.
    secure->items["quorbel_unique_device_id"] = "older install";

    auto storage = bootstrap();

    EXPECT_EQ(residueClears, 0) << "an upgrade is not wiped";
    EXPECT_EQ(pref("lumvale.v1.meta.schema_version"), base::Json("1"));
    // This covers keys whose value was unusable or not needed too, such as the "soon" lock and the
    // single address beside a list.
    for (const auto& [key, value] : legacy) EXPECT_FALSE(has(key)) << key;
    for (const auto& key : otherEnvironment) EXPECT_TRUE(has(key)) << key;

    EXPECT_EQ(storage->auth().guestToken(), "guest");
    EXPECT_EQ(storage->auth().userToken(), "user token");
    ASSERT_TRUE(storage->auth().userInfo());
    EXPECT_EQ(storage->auth().userInfo()->username, "ann");

    EXPECT_EQ(storage->settings().language(), "zh");
    EXPECT_EQ(storage->settings().themeModeIndex(), 2);
    EXPECT_EQ(storage->settings().appVersion(), "1.2.3");
    EXPECT_TRUE(storage->settings().hasShownLaunchWelcome());
    // The legacy value was the number 2; the new entry holds it as text.
    EXPECT_EQ(pref("lumvale.v1.settings.channel_type"), base::Json("2"));

    const NetworkStore& network = storage->network();
    EXPECT_EQ(network.networkId(), "n1");
    // No legacy key holds this name. It is found by looking up the current id, n1, in the migrated
    // list.
    EXPECT_EQ(network.networkName(), "Home") << "named from the joined networks when loaded";
    EXPECT_TRUE(network.currentDeviceRemoved());
    ASSERT_EQ(network.localNetworks().size(), 2u);
    EXPECT_EQ(network.localNetworks()[1].networkName, "Lab");
    EXPECT_EQ(network.serverIps(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(network.boundDevicesTotal(), 4);
    EXPECT_EQ(network.accessModeFor(std::nullopt), "relay");
    EXPECT_EQ(network.accessModeFor("n1"), "p2p");
    EXPECT_EQ(network.speedTestCacheFor("n1"), (base::Json{{"down", 3}}));
    EXPECT_EQ(network.dnsLeakTestCacheFor(std::nullopt), (base::Json{{"leak", false}}));

    EXPECT_EQ(storage->security().accessCodeLockUntil(), 1700000000000);
    // "soon" is not an integer, so no lock is set. That does not fail the step: the key is gone
    // and the schema was written.
    EXPECT_EQ(storage->security().bindingCodeLockUntil(), std::nullopt);

    EXPECT_EQ(storage->device().installationId(), "legacy install");
    EXPECT_EQ(storage->device().clientId(), "client 7");
    EXPECT_FALSE(secure->items.count("clientId"));
    EXPECT_TRUE(secure->items.count("quorbel_unique_device_id")) << "not needed: the preference gave the id";
}

// The conversions have two ways to refuse, and the migration depends on the difference. An empty
// result means the value is of no use and the step goes on without it; StoredValueFormatError
// means the value is damaged, and the step fails and keeps its key.
TEST_F(StorageMigration, ConvertsLegacyValuesByTheirRule) {
    namespace lv = legacy_conversion;
    EXPECT_EQ(lv::text(base::Json(5)), "5");
    EXPECT_EQ(lv::text(base::Json(nullptr)), std::nullopt);

    // A number must be stored as an integer, so 5.0 is refused although it is whole. Text must be
    // an integer from end to end: "-3" passes, "12x" and "" do not.
    const std::vector<std::pair<base::Json, std::optional<std::int64_t>>> integers{
        {12, 12}, {"-3", -3}, {"12x", std::nullopt}, {5.0, std::nullopt}, {true, std::nullopt}, {"", std::nullopt}};
    for (const auto& [raw, expected] : integers) EXPECT_EQ(lv::integer(raw), expected) << raw.dump();

    // Only the boolean true and the exact text "true" count as set. "TRUE", 1 and a list holding
    // "true" all read as false, without an error.
    const std::vector<std::pair<base::Json, bool>> flags{
        {true, true}, {false, false}, {"true", true}, {"TRUE", false}, {1, false}, {base::Json::array({"true"}), false}};
    for (const auto& [raw, expected] : flags) EXPECT_EQ(lv::flag(raw), expected) << raw.dump();

    EXPECT_EQ(lv::textList(base::Json::array({"a", 1, true})), (std::vector<std::string>{"a", "1", "true"}));
    // Text is not split at its commas; what is not a list gives an empty one.
    EXPECT_TRUE(lv::textList("a,b").empty());

    const base::Json user{{"id", "7"}, {"username", "ann"}};
    EXPECT_EQ(lv::user(user)->username, "ann") << "a map";
    EXPECT_EQ(lv::user(user.dump())->username, "ann") << "JSON text";
    EXPECT_EQ(lv::user(42), std::nullopt);
    // This text parses, but to a list, so it counts as no record. The broken text on the next line
    // does not parse at all and is an error.
    EXPECT_EQ(lv::user("[1]"), std::nullopt);
    EXPECT_THROW(lv::user("{broken"), StoredValueFormatError);
    const base::Json damagedUser{{"id", "7"}, {"modelMappingInfo", "on"}};
    EXPECT_THROW(lv::user(damagedUser), StoredValueFormatError) << "a member of the wrong kind";
    EXPECT_THROW(lv::user(damagedUser.dump()), StoredValueFormatError) << "the same as JSON text";

    EXPECT_EQ(lv::object(R"({"a":1})"), (base::Json{{"a", 1}}));
    EXPECT_EQ(lv::object(base::Json::array()), std::nullopt);
    EXPECT_THROW(lv::object("not json"), StoredValueFormatError);

    int damaged = 0;
    // To be called for an element that is a network record with a bad member, with its index and a
    // message. Here it must not be called: "[]" and 3 are no records and are skipped in silence.
    const lv::DamagedElement countDamaged = [&](std::size_t, const std::string&) { ++damaged; };
    const auto networks = lv::networkList(
        base::Json::array({networkJson("n1", "A").dump(), "[]", 3, networkJson("n2", "B")}), countDamaged);
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0].networkId, "n1");
    EXPECT_EQ(networks[1].networkId, "n2");
    EXPECT_TRUE(lv::networkList(networkJson("n1", "A"), countDamaged).empty()) << "not a list";
    // An element whose text does not parse fails the whole list, whereas a damaged record costs
    // only itself.
    EXPECT_THROW(lv::networkList(base::Json::array({"{broken"}), countDamaged), StoredValueFormatError);
    EXPECT_EQ(damaged, 0) << "what is no network record is not a damaged one";
}

TEST_F(StorageMigration, ALegacyUserThatIsNoRecordRemovesTheUserInformation) {
    // 42 is neither an object nor JSON text, so it converts to no user. The step then succeeds
    // with nothing to store: the key goes and the schema is written, unlike the damaged records in
    // the next test.
    put(bound("user_info_"), 42);
    auto storage = bootstrap();
    EXPECT_EQ(storage->auth().userInfo(), std::nullopt);
    EXPECT_FALSE(has(bound("user_info_")));
    EXPECT_EQ(pref("lumvale.v1.meta.schema_version"), base::Json("1"));
}

// The steps are independent of each other, but one failure is enough to keep the schema from being
// written. What did move therefore lasts for this run only, as the next start finds a key file
// without a schema and wipes.
TEST_F(StorageMigration, AFailingStepKeepsItsKeyLetsTheOthersRunAndTheNextStartWipes) {
    const struct {
        const char* name;
        std::string key;
        base::Json value;
        // The new key whose write is dropped. The source value is good in such a row; the step
        // fails because the destination does not hold it afterwards.
        std::string refusedDestination;
        bool clientIdRefused;
    } cases[] = {
        {"user record that is not JSON", bound("user_info_"), "{broken", "", false},
        {"user record with a member of the wrong kind", bound("user_info_"), R"({"modelMappingInfo":"on"})", "", false},
        {"network list element that is not JSON", bound("network_list_"), base::Json::array({"{broken"}), "", false},
        {"scoped cache that is not JSON", bound("connection_speed_test_cache_") + "_n1", "{broken", "", false},
        {"destination that fails verification", "language", "en", "lumvale.v1.settings.language", false},
        {"secure destination that fails verification", "", nullptr, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();

        put(bound("appVersion_"), "1.0");  // a step that succeeds
        // Planted under its new name, so no migration step is needed for it. If the stores were
        // loaded, networkIpVisible() would be false; the true seen below is the default.
        put("lumvale.v1.settings.network_ip_visible", "false");  // only a load would read it
        if (!c.key.empty()) put(c.key, c.value);
        if (!c.refusedDestination.empty()) preferencesFile->refused = {c.refusedDestination};
        if (c.clientIdRefused) {
            secure->items["clientId"] = "client";
            secure->refused = {"lumvale.v1.device.client_id"};
        }

        auto storage = bootstrap();
        EXPECT_EQ(pref("lumvale.v1.meta.schema_version"), std::nullopt);
        if (!c.key.empty()) {
            EXPECT_TRUE(has(c.key)) << "the failed step's key stays";
        }
        if (c.clientIdRefused) {
            EXPECT_TRUE(secure->items.count("clientId"));
        }
        EXPECT_FALSE(has(bound("appVersion_")));
        // The step that succeeded has written its new entry and removed its old key, whichever
        // other step failed.
        EXPECT_EQ(pref("lumvale.v1.settings.app_version.release"), base::Json("1.0"));
        EXPECT_TRUE(storage->settings().networkIpVisible()) << "the stores were not loaded";
        EXPECT_TRUE(storage->device().installationId());
        storage.reset();

        // The refusals are lifted, so a second migration could now succeed. That the values are
        // gone afterwards shows that the start wiped and did not try again.
        preferencesFile->refused.clear();
        secure->refused.clear();
        storage = bootstrap();
        EXPECT_EQ(residueClears, 1) << "key without schema: the next start wipes";
        if (!c.key.empty()) {
            EXPECT_FALSE(has(c.key));
        }
        EXPECT_FALSE(secure->items.count("clientId"));
        // Even the value that had moved is lost, since the wipe makes no difference between old
        // and new keys.
        EXPECT_EQ(pref("lumvale.v1.settings.app_version.release"), std::nullopt);
        EXPECT_EQ(pref("lumvale.v1.meta.schema_version"), base::Json("1"));
    }
}

struct DamagedNetworks {
    const char* name;
    // Parsed before it is planted, so the list is stored as a list. Single elements may still be
    // JSON text.
    const char* legacyList;  // JSON
    std::vector<std::string> movedIds;
    // The index is the place in the legacy list, counted with the damaged elements, and not the
    // place among those that moved.
    std::vector<std::pair<std::size_t, std::string>> dropped;  // index, the member its line names
};

class StorageMigrationDamagedNetworks : public StorageMigration, public testing::WithParamInterface<DamagedNetworks> {};

// A network of the legacy list with a member of the wrong kind is damaged: it
// stays behind with one log line each, the others move, and the migration
// counts as a success (no wipe at the next start).
TEST_P(StorageMigrationDamagedNetworks, AreLeftOutWithALineEachAndTheOthersMove) {
    const std::string key = bound("network_list_");
    put(key, base::Json::parse(GetParam().legacyList));

    auto storage = bootstrap();
    EXPECT_EQ(pref("lumvale.v1.meta.schema_version"), base::Json("1"));
    EXPECT_FALSE(has(key));
    std::vector<std::string> moved;
    // A record may come without an id; it would show up here as an empty string and fail the
    // comparison.
    for (const auto& network : storage->network().localNetworks()) moved.push_back(network.networkId.value_or(""));
    EXPECT_EQ(moved, GetParam().movedIds);

    const auto lines = messagesTagged("StorageMigrator");
    // Must stop the test on a difference, because the loop uses the position of a line to index
    // `dropped`.
    ASSERT_EQ(lines.size(), GetParam().dropped.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [index, member] = GetParam().dropped[i];
        // The colon belongs to the check: without it, index 1 would also match a line about index
        // 10.
        EXPECT_TRUE(lines[i].starts_with("StorageMigrator: dropped the legacy network at index " +
                                         std::to_string(index) + ": "))
            << lines[i];
        // Searched with its quotes, so that a longer member name which contains this one does not
        // pass.
        EXPECT_NE(lines[i].find('"' + member + '"'), std::string::npos) << lines[i];
    }
}

// The first row in numbers: the element at index 1 has a text as its netConfig, so n1 and n3 move
// and one line names index 1 and "netConfig". A required member that is missing counts as damage
// as well, as "source" does in the fourth row. In the last row nothing moves, and the migration is
// still a success.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageMigrationDamagedNetworks,
    testing::Values(
        DamagedNetworks{"NetConfigThatIsText",
                        R"([{"networkId":"n1"},{"netConfig":"n2"},{"networkId":"n3"}])",
                        {"n1", "n3"},
                        {{1, "netConfig"}}},
        DamagedNetworks{"NameThatIsANumberInJsonText",
                        R"(["{\"networkId\":\"n1\",\"networkName\":7}", {"networkId":"n2"}])",
                        {"n2"},
                        {{0, "networkName"}}},
        DamagedNetworks{"DeviceEntryThatIsNoObject",
                        R"([{"networkId":"n1","devices":[5]},{"networkId":"n2"}])",
                        {"n2"},
                        {{0, "devices"}}},
        DamagedNetworks{"ConnectionInfoWithoutItsSource",
                        R"([{"networkId":"n1"},{"networkId":"n2","connectionInfo":{"rate":1,"connection":[]}}])",
                        {"n1"},
                        {{1, "source"}}},
        DamagedNetworks{"EveryNetworkDamaged",
                        R"([{"networkId":"n1","networkName":1},{"networkId":"n2","netConfig":[]}])",
                        {},
                        {{0, "networkName"}, {1, "netConfig"}}}),
    [](const testing::TestParamInfo<DamagedNetworks>& info) { return info.param.name; });

// The list has priority over the single address. With a list that moved, the single address is
// dropped unused; alone, it becomes a list of one; and if the list could not be saved, it stays
// beside it, since its turn depends on how the list's step ended.
TEST_F(StorageMigration, TheSingleAddressMovesOnlyWithoutAListAndWaitsWhenTheListCouldNotMove) {
    const std::string list = bound("server_ips_");
    const std::string single = bound("server_ip_");
    const struct {
        const char* name;
        bool withList;
        bool listRefused;
        std::vector<std::string> inMemory;
        bool singleStays;
    } cases[] = {
        {"list and single address", true, false, {"10.0.0.1", "10.0.0.2"}, false},
        {"single address only", false, false, {"10.0.0.9"}, false},
        // The store keeps what it was asked to save even when the write fails.
        {"list that cannot be saved", true, true, {"10.0.0.1", "10.0.0.2"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        if (c.withList) put(list, base::Json::array({"10.0.0.1", "10.0.0.2"}));
        put(single, "10.0.0.9");
        // Refuses the new key, not the legacy one, so the list is read well and only fails when it
        // is saved.
        if (c.listRefused) preferencesFile->refused = {"lumvale.v1.network.release.server_ips"};

        auto storage = bootstrap();
        EXPECT_EQ(storage->network().serverIps(), c.inMemory);
        // The legacy list is removed only once its new entry is in place.
        EXPECT_EQ(has(list), c.listRefused);
        EXPECT_EQ(has(single), c.singleStays);
        EXPECT_EQ(has("lumvale.v1.meta.schema_version"), !c.listRefused);
        if (!c.listRefused) {
            // The list is stored as JSON text inside a string. The inner Json makes the array,
            // dump() turns it into text, and the outer Json wraps that text as a string value.
            EXPECT_EQ(pref("lumvale.v1.network.release.server_ips"), base::Json(base::Json(c.inMemory).dump()));
        }
    }
}

TEST_F(StorageMigration, TheInstallationIdComesFromThePreferenceThenTheSecureStorageElseIsCreated) {
    const struct {
        const char* name;
        std::optional<std::string> cached;
        std::optional<std::string> secureId;
        // Empty where no source gives an id; the test then expects one of the length of a new
        // UUID.
        std::optional<std::string> expected;
    } cases[] = {
        {"preference", "pref id", "secure id", "pref id"},
        {"secure storage", std::nullopt, "secure id", "secure id"},
        {"empty preference", "", "secure id", "secure id"},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        // A plain legacy key, so that the row without any id is an upgrade too and not a fresh
        // install, which would be wiped.
        put("language", "en");
        // An empty text is planted as well: it must count as no id, and the secure storage is
        // asked next.
        if (c.cached) put("cached_device_unique_id", *c.cached);
        if (c.secureId) secure->items["quorbel_unique_device_id"] = *c.secureId;

        auto storage = bootstrap();
        const auto id = storage->device().installationId();
        ASSERT_TRUE(id);
        if (c.expected) {
            EXPECT_EQ(*id, *c.expected);
        } else {
            EXPECT_EQ(id->size(), 36u) << "a new UUID";
        }
        // The secure entry is removed only when it was the one used. In the first row the
        // preference wins, so the count stays 1; in the others it was moved or was never there, so
        // it is 0.
        EXPECT_EQ(secure->items.count("quorbel_unique_device_id"), c.secureId && c.expected != c.secureId ? 1u : 0u);
        EXPECT_EQ(pref("lumvale.v1.meta.schema_version"), base::Json("1"));
    }
}

// The migration stores the legacy index and switches AppConfig to test1 during the start, but the
// stores of this run were bound to release before that. The token of release is therefore the one
// that moves, and it lands under a release key.
TEST_F(StorageMigration, ALegacyEnvironmentSwitchesAtOnceButTheRunKeepsItsKeys) {
    put("channel_type", "4");
    put(bound("token_"), "release guest");
    put(bound("token_", "test1"), "test1 guest");

    auto storage = bootstrap();
    EXPECT_EQ(AppConfig::defChannelType(), ChannelType::test1);
    EXPECT_EQ(pref("lumvale.v1.settings.channel_type"), base::Json("4"));
    EXPECT_EQ(storage->auth().guestToken(), "release guest");
    EXPECT_FALSE(has(bound("token_")));
    EXPECT_TRUE(has(bound("token_", "test1"))) << "another environment's keys are not migrated";
    EXPECT_TRUE(secure->items.count("lumvale.v1.auth.release.guest_token"));

    storage.reset();
    storage = bootstrap();
    EXPECT_EQ(residueClears, 0) << "a normal launch";
    // The release token is still stored, but this start reads under test1. The legacy token of
    // test1 is not picked up either, because with the schema written a start no longer migrates.
    EXPECT_EQ(storage->auth().guestToken(), std::nullopt) << "the next start reads test1's keys";
}

}  // namespace
