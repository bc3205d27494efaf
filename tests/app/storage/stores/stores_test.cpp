/*
 * Tests four stores over in-memory backends: sign-in tokens and the user, device ids, settings,
 * and the times until which codes are locked. They plant raw texts and load them, or save through
 * a store and read the raw text back, which fixes both the keys and the stored forms. A damaged
 * user object fails the load, whereas an unreadable setting or lock time loads as its default.
 * Saving a channel index can also change a process-wide setting, which one fixture puts back.
 */
#include "app/configs/channel_type.h"
#include "app/storage/backends/storage_errors.h"
#include "app/storage/stores/auth_store.h"
#include "app/storage/stores/device_store.h"
#include "app/storage/stores/security_state_store.h"
#include "app/storage/stores/settings_store.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using storage_test::MemoryBackend;

const std::string kGuest = "lumvale.v1.auth.test1.guest_token";
const std::string kUserToken = "lumvale.v1.auth.test1.user_token";
// Shares the prefix of the tokens but is kept in the files backend, not in the secure one.
const std::string kUserInfo = "lumvale.v1.auth.test1.user_info";

class AuthStoreTest : public testing::Test {
protected:
    std::shared_ptr<MemoryBackend> secure = std::make_shared<MemoryBackend>();
    std::shared_ptr<MemoryBackend> files = std::make_shared<MemoryBackend>();
    // Declared after the backends because members are initialised in declaration order and the
    // store is built from both.
    AuthStore store{secure, files, "test1"};

    static User user(const char* id) { return User::fromJson(base::Json{{"id", id}, {"username", "ann"}}); }
};

TEST_F(AuthStoreTest, LoadsTokensAndTheUserOfTheEnvironment) {
    // The "release" token sits in the same backend, so reading "g" shows that the store keeps to
    // its own environment.
    secure->values = {{kGuest, "g"}, {kUserToken, "u"}, {"lumvale.v1.auth.release.guest_token", "other env"}};
    files->values[kUserInfo] = user("42").toJson().dump();
    test::await(store.load());
    EXPECT_EQ(store.guestToken(), "g");
    EXPECT_EQ(store.userToken(), "u");
    // An assertion, as the lines below dereference the user.
    ASSERT_TRUE(store.userInfo());
    EXPECT_EQ(store.userInfo()->id, "42");
    EXPECT_EQ(store.userInfo()->username, "ann");
}

TEST_F(AuthStoreTest, AStoredUserThatIsNotAJsonObjectOrHasAMemberOfTheWrongKindFailsTheLoad) {
    // The first three texts are no JSON object, the third not even valid JSON. The last is an
    // object, but holds a text in modelMappingInfo, which is refused as well.
    for (const char* text : {"[1]", "\"text\"", "{broken", R"({"id":"7","modelMappingInfo":"on"})"}) {
        files->values[kUserInfo] = text;
        EXPECT_THROW(test::await(store.load()), StoredValueFormatError) << text;
    }
}

TEST_F(AuthStoreTest, EmptyTokensAndClearingTheUserTokenRemoveWhatIsStored) {
    test::await(store.saveGuestToken("g"));
    test::await(store.saveUserToken("u"));
    test::await(store.saveUserInfo(user("1")));
    // An empty token counts as no token: the key is removed and no empty text is stored.
    test::await(store.saveGuestToken(""));
    EXPECT_EQ(store.guestToken(), std::nullopt);
    EXPECT_FALSE(secure->values.count(kGuest));

    // The user belongs to the user token, so clearing the token also drops the user from memory
    // and its file, although only the token is passed.
    test::await(store.saveUserToken(std::nullopt));
    EXPECT_EQ(store.userToken(), std::nullopt);
    EXPECT_EQ(store.userInfo(), std::nullopt);
    EXPECT_TRUE(secure->values.empty());
    EXPECT_TRUE(files->values.empty());
}

TEST_F(AuthStoreTest, ClearSessionForgetsAndRemovesAllThree) {
    // With nothing stored yet, clearing must still succeed.
    test::await(store.clearSession());
    EXPECT_EQ(store.guestToken(), std::nullopt);

    test::await(store.saveGuestToken("g"));
    test::await(store.saveUserToken("u"));
    test::await(store.saveUserInfo(user("1")));
    test::await(store.clearSession());
    EXPECT_EQ(store.guestToken(), std::nullopt);
    EXPECT_EQ(store.userToken(), std::nullopt);
    EXPECT_EQ(store.userInfo(), std::nullopt);
    EXPECT_TRUE(secure->values.empty());
    EXPECT_TRUE(files->values.empty());
}

TEST_F(AuthStoreTest, AFailedSaveKeepsTheNewValueInMemory) {
    // The token stays in memory although its write fails and the caller gets the error. This
    // differs from the joined networks of NetworkStore, which change in memory only after their
    // write.
    secure->failWrites = true;
    EXPECT_THROW(test::await(store.saveGuestToken("g")), std::runtime_error);
    EXPECT_EQ(store.guestToken(), "g");
}

TEST(DeviceStore, EnsureInstallationIdCreatesOneVersion4IdAndWritesOnce) {
    auto secure = std::make_shared<MemoryBackend>();
    DeviceStore store(secure);
    const std::string id = test::await(store.ensureInstallationId());
    // The fixed 4 is the version digit of a random UUID, and [89ab] is the digit that carries its
    // variant bits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(QString::fromStdString(id))
                    .hasMatch())
        << id;
    EXPECT_EQ(secure->values["lumvale.v1.device.installation_id"], id);
    EXPECT_EQ(test::await(store.ensureInstallationId()), id);
    // With the backend emptied, the same id can only come from memory; a store that looked at the
    // backend first would create a second one.
    secure->values.clear();
    EXPECT_EQ(test::await(store.ensureInstallationId()), id) << "the id in memory wins";
    // One write over three calls: only the first had to create an id.
    EXPECT_EQ(secure->writes, 1);
}

TEST(DeviceStore, EnsureInstallationIdTakesTheStoredIdWithoutWriting) {
    auto secure = std::make_shared<MemoryBackend>();
    secure->values["lumvale.v1.device.installation_id"] = "stored-id";
    DeviceStore store(secure);
    // load() was not called, so ensureInstallationId itself has to look in the backend before it
    // creates an id.
    EXPECT_EQ(test::await(store.ensureInstallationId()), "stored-id");
    EXPECT_EQ(store.installationId(), "stored-id");
    EXPECT_EQ(secure->writes, 0);
}

TEST(DeviceStore, LoadsAndSavesTheClientId) {
    auto secure = std::make_shared<MemoryBackend>();
    secure->values = {{"lumvale.v1.device.client_id", "c1"}, {"lumvale.v1.device.installation_id", "i1"}};
    DeviceStore store(secure);
    test::await(store.load());
    EXPECT_EQ(store.clientId(), "c1");
    EXPECT_EQ(store.installationId(), "i1");
    // An empty client id removes the key, and the getter then gives none.
    test::await(store.saveClientId(""));
    EXPECT_EQ(store.clientId(), std::nullopt);
    EXPECT_FALSE(secure->values.count("lumvale.v1.device.client_id"));
}

TEST(SettingsStore, LoadRulesForStoredTexts) {
    // Without stored texts the values are 0, true and false. Matching is exact: only "false" hides
    // the address and only "true" marks the welcome as shown, so "FALSE", "no", "1" and "TRUE"
    // leave the defaults. "dark" and " 1", with its leading space, do not count as numbers and
    // give 0.
    const struct {
        std::map<std::string, std::string> stored;
        std::int64_t theme;
        bool ipVisible;
        bool welcomeShown;
    } cases[] = {
        {{}, 0, true, false},
        {{{"theme_mode", "2"}, {"network_ip_visible", "false"}, {"launch_welcome_shown", "true"}}, 2, false, true},
        {{{"theme_mode", "dark"}, {"network_ip_visible", "FALSE"}, {"launch_welcome_shown", "1"}}, 0, true, false},
        {{{"theme_mode", " 1"}, {"network_ip_visible", "no"}, {"launch_welcome_shown", "TRUE"}}, 0, true, false},
    };
    for (const auto& c : cases) {
        auto preferences = std::make_shared<MemoryBackend>();
        for (const auto& [item, text] : c.stored) preferences->values["lumvale.v1.settings." + item] = text;
        SettingsStore store(preferences, "release");
        test::await(store.load());
        EXPECT_EQ(store.themeModeIndex(), c.theme);
        EXPECT_EQ(store.networkIpVisible(), c.ipVisible);
        EXPECT_EQ(store.hasShownLaunchWelcome(), c.welcomeShown);
    }
}

TEST(SettingsStore, SavesWriteTheirStoredForms) {
    auto preferences = std::make_shared<MemoryBackend>();
    SettingsStore store(preferences, "pre");
    test::await(store.saveThemeModeIndex(2));
    test::await(store.saveNetworkIpVisible(false));
    test::await(store.saveHasShownLaunchWelcome(true));
    test::await(store.saveAppVersion("1.0.0-beta4"));
    test::await(store.saveLanguage("zh"));
    test::await(store.saveLastClipboardInvitationFingerprint("fp"));
    // Comparing the whole map also catches stray keys. Of these six, only the app version carries
    // the environment, as a suffix; the others are the same for all environments.
    EXPECT_EQ(preferences->values, (std::map<std::string, std::string>{
                                       {"lumvale.v1.settings.app_version.pre", "1.0.0-beta4"},
                                       {"lumvale.v1.settings.clipboard_invitation_fingerprint", "fp"},
                                       {"lumvale.v1.settings.language", "zh"},
                                       {"lumvale.v1.settings.launch_welcome_shown", "true"},
                                       {"lumvale.v1.settings.network_ip_visible", "false"},
                                       {"lumvale.v1.settings.theme_mode", "2"},
                                   }));
    test::await(store.saveLanguage(""));
    test::await(store.saveAppVersion(""));
    EXPECT_EQ(store.language(), std::nullopt);
    EXPECT_EQ(store.appVersion(), std::nullopt);
    // Six keys less the two emptied ones.
    EXPECT_EQ(preferences->values.size(), 4u);
}

// The default channel type is global to the process, so it is reset after the test; a later test
// would otherwise start with the "pre" channel left behind here.
class ChannelTypeRestore : public testing::Test {
protected:
    ~ChannelTypeRestore() override { AppConfig::setDefChannelType(ChannelType::release); }
};

TEST_F(ChannelTypeRestore, SavingTheEnvironmentIndexSwitchesOnlyForValidIndexes) {
    auto preferences = std::make_shared<MemoryBackend>();
    SettingsStore store(preferences, "release");
    // The index 9 names no channel, yet it is stored as given; only the switch is left out.
    test::await(store.saveChannelTypeIndex(9));
    EXPECT_EQ(preferences->values["lumvale.v1.settings.channel_type"], "9");
    EXPECT_EQ(AppConfig::defChannelType(), ChannelType::release);
    test::await(store.saveChannelTypeIndex(3));
    EXPECT_EQ(preferences->values["lumvale.v1.settings.channel_type"], "3");
    EXPECT_EQ(AppConfig::defChannelType(), ChannelType::pre);
    // Removing the stored index does not switch back: the channel stays at the last valid choice.
    test::await(store.saveChannelTypeIndex(std::nullopt));
    EXPECT_FALSE(preferences->values.count("lumvale.v1.settings.channel_type"));
    EXPECT_EQ(AppConfig::defChannelType(), ChannelType::pre);
}

TEST(SecurityStateStore, LocksLoadAsNumbersOrUnlocked) {
    auto preferences = std::make_shared<MemoryBackend>();
    // "soon" is no number, so that lock loads as open without failing the load. The other value
    // exceeds 32 bits, so it has to be kept in a wider type.
    preferences->values = {{"lumvale.v1.security.dev.access_lock", "1700000000000"},
                           {"lumvale.v1.security.dev.binding_lock", "soon"}};
    SecurityStateStore store(preferences, "dev");
    test::await(store.load());
    EXPECT_EQ(store.accessCodeLockUntil(), 1700000000000);
    EXPECT_EQ(store.bindingCodeLockUntil(), std::nullopt);
}

TEST(SecurityStateStore, SavesDecimalTextsAndClearsBoth) {
    auto preferences = std::make_shared<MemoryBackend>();
    SecurityStateStore store(preferences, "dev");
    test::await(store.saveAccessCodeLockUntil(1700000000123));
    // A negative time is written as it is, without being raised to zero or refused.
    test::await(store.saveBindingCodeLockUntil(-5));
    EXPECT_EQ(preferences->values["lumvale.v1.security.dev.access_lock"], "1700000000123");
    EXPECT_EQ(preferences->values["lumvale.v1.security.dev.binding_lock"], "-5");
    // Both locks go together, from memory and from the preferences.
    test::await(store.clearRateLimitLocks());
    EXPECT_EQ(store.accessCodeLockUntil(), std::nullopt);
    EXPECT_EQ(store.bindingCodeLockUntil(), std::nullopt);
    EXPECT_TRUE(preferences->values.empty());
}

}  // namespace
