/*
 * Writes through a session store and its network store, then reads the result back through another
 * network store opened on the same folder, which shows what actually reached the files. `store`
 * and `sessionStore` work on one NetworkStore, so what is saved through one shows through the
 * other. Writes are awaited before anything is read back, because a newly opened store takes its
 * values from the files when it loads.
 */
#include "app/network/session/network_session_store.h"

#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/backends/preferences_file.h"
#include "tests/support/run_loop.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lumvale {
namespace {

// One key for all calls of open(), so a later store can read what an earlier one encrypted.
const QByteArray kKey(32, '\x21');

NetworkConnectInfoM network(const char* id, const char* name) {
    NetworkConnectInfoM info;
    info.networkId = id;
    info.networkName = name;
    return info;
}

// The network store on files in a temporary folder; `reopened` reads them back
// as the next start of the client would.
class NetworkSessionStoreTest : public testing::Test {
protected:
    // Waits for load() before handing the store out, so callers can use its plain getters at once.
    std::unique_ptr<NetworkStore> open() const {
        auto preferences = std::make_shared<PreferencesBackend>(
            std::make_shared<PreferencesFile>(QDir(root.path()).filePath(QStringLiteral("preferences.json"))));
        auto files = std::make_shared<EncryptedFileBackend>(QDir(root.path()).filePath(QStringLiteral("sensitive")),
                                                            StorageCrypto{}, kKey);
        auto opened = std::make_unique<NetworkStore>(preferences, "dev", files);
        test::await(opened->load());
        return opened;
    }
    // Goes to the preferences file past NetworkStore, so a stored "false" can be told from an
    // absent entry.
    std::optional<std::string> storedPreference(const std::string& key) const {
        PreferencesBackend backend(
            std::make_shared<PreferencesFile>(QDir(root.path()).filePath(QStringLiteral("preferences.json"))));
        return test::await(backend.read(key));
    }

    // The order of these members matters: open() builds its paths from `root`, and `sessionStore`
    // is bound to `*store`. Destruction runs the other way, so the folder goes last.
    QTemporaryDir root;
    std::unique_ptr<NetworkStore> store = open();
    NetworkSessionStore sessionStore{*store};
};

TEST_F(NetworkSessionStoreTest, KeepsTheActiveNetworkAndTheJoinedList) {
    const std::vector<NetworkConnectInfoM> joined{network("net-1", "Home"), network("net-2", "Office")};
    test::await(sessionStore.saveLocalNetworks(joined));
    // Raised first so that saving the active id has a flag to reset; the reopened store must read
    // false.
    test::await(store->markCurrentDeviceRemoved(true));
    test::await(sessionStore.saveActiveNetworkId("net-1"));
    EXPECT_EQ(sessionStore.localNetworks(), joined);

    auto reopened = open();
    EXPECT_EQ(reopened->networkId(), "net-1");
    EXPECT_EQ(reopened->networkName(), "Home") << "the name comes with the id";
    EXPECT_FALSE(reopened->currentDeviceRemoved());
    EXPECT_EQ(reopened->localNetworks(), joined);

    test::await(sessionStore.clearActiveNetworkId());
    // Needs a newly opened store, since `reopened` was loaded before the id was cleared.
    EXPECT_EQ(open()->networkId(), std::nullopt);
}

TEST_F(NetworkSessionStoreTest, MarkingTheDeviceStoresFalse) {
    test::await(store->markCurrentDeviceRemoved(true));
    test::await(sessionStore.markCurrentDeviceRemoved());
    // The `dev` part of the key is the name open() gives to NetworkStore.
    EXPECT_EQ(storedPreference("lumvale.v1.network.dev.device_removed"), "false");
    EXPECT_FALSE(open()->currentDeviceRemoved());
}

TEST_F(NetworkSessionStoreTest, ClearingANetworksDataLeavesTheGlobalEntries) {
    const base::Json cache{{"mbps", 80}};
    // The first pass writes for net-1, the second, with no network, writes the global entries.
    // Both use the same values, so only the scope tells them apart.
    for (const std::optional<std::string>& scope : {std::optional<std::string>("net-1"), std::optional<std::string>()}) {
        test::await(store->saveAccessMode("001", scope));
        test::await(store->saveSpeedTestCache(cache, scope));
        test::await(store->saveDnsLeakTestCache(cache, scope));
    }
    test::await(sessionStore.clearNetworkScopedData("net-1"));

    EXPECT_EQ(store->accessModeFor("net-1"), std::nullopt);
    EXPECT_EQ(store->speedTestCacheFor("net-1"), std::nullopt);
    EXPECT_EQ(store->dnsLeakTestCacheFor("net-1"), std::nullopt);
    EXPECT_EQ(store->accessModeFor(std::nullopt), "001");
    EXPECT_EQ(store->speedTestCacheFor(std::nullopt), cache);
    EXPECT_EQ(store->dnsLeakTestCacheFor(std::nullopt), cache);
    auto reopened = open();
    EXPECT_EQ(reopened->accessModeFor("net-1"), std::nullopt);
    EXPECT_EQ(reopened->accessModeFor(std::nullopt), "001");
}

}  // namespace
}  // namespace lumvale
