// Runs against the Secret Service of the session bus (scripts/test.sh starts a
// private bus with an unlocked throw-away keyring).
#include "plugins/secure_storage/keychain_secure_storage_plugin.h"

#include "app/storage/backends/secure_backend.h"
#include "app/storage/backends/storage_errors.h"
#include "tests/support/run_loop.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace lumvale;

namespace {

class SecureStorageKeychain : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus with a Secret Service";
    }
    void TearDown() override {
        for (const auto& service : _services) test::await(KeychainSecureStoragePlugin(service).removeAll());
    }
    // A service of its own for each use, removed afterwards.
    QString newService() {
        _services.push_back(QStringLiteral("lumvale-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        return _services.back();
    }

private:
    std::vector<QString> _services;
};

TEST_F(SecureStorageKeychain, StoresReadsAndRemovesTexts) {
    KeychainSecureStoragePlugin plugin(newService());
    EXPECT_EQ(test::await(plugin.read("absent")), std::nullopt);
    test::await(plugin.write("lumvale.v1.device.client_id", "cl\xC3\xAF" "ent"));
    EXPECT_EQ(test::await(plugin.read("lumvale.v1.device.client_id")), "cl\xC3\xAF" "ent");
    test::await(plugin.write("lumvale.v1.device.client_id", "second"));
    EXPECT_EQ(test::await(plugin.read("lumvale.v1.device.client_id")), "second");
    test::await(plugin.remove("lumvale.v1.device.client_id"));
    EXPECT_EQ(test::await(plugin.read("lumvale.v1.device.client_id")), std::nullopt);
    test::await(plugin.remove("never written"));
    EXPECT_THROW(test::await(plugin.write(KeychainSecureStoragePlugin::kIndexKey, "x")), std::invalid_argument);
}

TEST_F(SecureStorageKeychain, RemoveAllTakesEveryKeyOfThisServiceAndNothingElse) {
    const QString ours = newService();
    const QString theirs = newService();
    {
        KeychainSecureStoragePlugin plugin(ours);
        // Written without waiting: the index must still know all of them.
        std::vector<base::Future<void>> writes;
        for (const char* key : {"a", "b", "c", "d"}) writes.push_back(plugin.write(key, "value"));
        for (const auto& write : writes) test::await(write);
    }
    KeychainSecureStoragePlugin other(theirs);
    test::await(other.write("a", "not ours"));

    // A new instance (a later start) finds the index in the store.
    KeychainSecureStoragePlugin later(ours);
    test::await(later.removeAll());
    for (const char* key : {"a", "b", "c", "d"}) EXPECT_EQ(test::await(later.read(key)), std::nullopt) << key;
    EXPECT_EQ(test::await(other.read("a")), "not ours");

    test::await(later.write("e", "after the wipe"));
    test::await(KeychainSecureStoragePlugin(ours).removeAll());
    EXPECT_EQ(test::await(later.read("e")), std::nullopt);
}

TEST_F(SecureStorageKeychain, SecureBackendVerifiesAgainstTheRealStore) {
    auto plugin = std::make_shared<KeychainSecureStoragePlugin>(newService());
    const QByteArray key(32, '\x41');
    SecureBackend backend(plugin, StorageCrypto{}, key);
    // The space is outside the Base64 alphabet: the value can show in the stored envelope only in
    // plain text, never by chance in its random nonce and cipher text.
    const std::string token = "user token";
    test::await(backend.write("lumvale.v1.auth.release.user_token", token));
    EXPECT_EQ(test::await(backend.read("lumvale.v1.auth.release.user_token")), token);
    const auto raw = test::await(plugin->read("lumvale.v1.auth.release.user_token"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->find(token), std::string::npos) << "stored encrypted";
    SecureBackend otherKey(plugin, StorageCrypto{}, QByteArray(32, '\x42'));
    EXPECT_THROW(test::await(otherKey.read("lumvale.v1.auth.release.user_token")), StorageDecryptionException);
}

}  // namespace
