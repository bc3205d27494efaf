#include "app/storage/lifecycle/app_storage.h"

#include "app/configs/channel_type.h"
#include "app/storage/backends/storage_errors.h"
#include "app/utils/logan/logan.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"
#include "tests/support/small_file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumvale;

namespace {

using storage_test::FakeNetworkStorage;
using storage_test::MemorySecureStorage;

// The raw secure storage entry of the installation id. It carries no environment name, unlike the
// token keys, and one test overwrites it to plant data that the current key cannot decrypt.
const std::string kInstallationId = "lumvale.v1.device.installation_id";

// The folders and platform stand-ins of a start, under one root folder.
class BootstrapPlace {
public:
    explicit BootstrapPlace(const QString& rootPath) : rootPath(rootPath) {}
    // The channel type is process-wide and a start sets it from the stored index, so it is put
    // back here; otherwise the next test in the process would begin in this one's environment.
    ~BootstrapPlace() { AppConfig::setDefChannelType(ChannelType::release); }

    // Has to stay the first member: the paths below are built from it in declaration order, and
    // preferencesFile in turn from preferencesPath.
    QString rootPath;
    QString keyPath = QDir(rootPath).filePath(QStringLiteral("installation/install.key"));
    QString sensitive = QDir(rootPath).filePath(QStringLiteral("storage/sensitive"));
    QString preferencesPath = QDir(rootPath).filePath(QStringLiteral("preferences.json"));
    std::shared_ptr<PreferencesFile> preferencesFile = std::make_shared<PreferencesFile>(preferencesPath);
    std::shared_ptr<MemorySecureStorage> secure = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<FakeNetworkStorage> network = std::make_shared<FakeNetworkStorage>();
    // Runs inside the residue callback, after the count went up, so that a test can look at the
    // other stores at that very moment.
    std::function<void()> onResidue = [] {};
    int residueClears = 0;
    int networkStoresBuilt = 0;

    // The backend, key store and legacy reader are new for each start, but they sit on the same
    // preferences file, secure storage and network fake, which is how one start sees what the last
    // one left. The residue callback holds `this`, so the place must outlive the start.
    StorageBootstrapInputs inputs() {
        auto preferences = std::make_shared<PreferencesBackend>(preferencesFile);
        return StorageBootstrapInputs{
            [this]() -> base::Future<void> {
                ++residueClears;
                onResidue();
                co_return;
            },
            std::make_shared<InstallationKeyStore>(keyPath),
            std::make_shared<LegacyStorageReader>(preferencesFile, secure),
            preferences,
            secure,
            sensitive,
            network,
        };
    }
    base::Future<std::shared_ptr<AppStorage>> start() { return AppStorage::bootstrapWith(inputs()); }
    // Waits for the start to finish. A start that fails throws out of here, which the EXPECT_THROW
    // tests rely on.
    std::shared_ptr<AppStorage> bootstrap() { return test::await(start()); }
    // A start of a new process: the preferences file is read afresh.
    std::shared_ptr<AppStorage> restart() {
        // Only the preferences object is replaced. The secure storage and the network fake are
        // kept, as the data of a machine outlives a process.
        preferencesFile = std::make_shared<PreferencesFile>(preferencesPath);
        return bootstrap();
    }

    void writeKeyFile(const QByteArray& bytes) const { storage_test::writeFile(keyPath, bytes); }
    std::optional<base::Json> preference(const std::string& key) const { return preferencesFile->value(key); }
    // Values that no store reads: they survive unless storage is wiped.
    void putMarkers() {
        preferencesFile->setValue("marker", "kept");
        secure->items["marker"] = "kept";
    }
    // True only if both markers are there, so losing one of them already counts as wiped. The test
    // of the wipe's order looks at each store by itself.
    bool markersSurvived() const { return preferencesFile->value("marker") && secure->items.count("marker"); }
};

// A base class and not a member of the fixture: members are built after all bases, and
// BootstrapPlace needs the path of the folder in its constructor.
struct TemporaryRoot {
    QTemporaryDir root;
};

// TemporaryRoot must stand before BootstrapPlace in this list. Bases are built in that order and
// destroyed in reverse, so the folder exists before the place uses it and is deleted after the
// place is gone.
class AppStorageBootstrap : public testing::Test, protected TemporaryRoot, protected BootstrapPlace {
protected:
    AppStorageBootstrap() : BootstrapPlace(root.path()) {}
};

TEST_F(AppStorageBootstrap, FirstStartCreatesTheKeyAndAnIdThatTheNextStartKeeps) {
    auto first = bootstrap();
    const auto id = first->device().installationId();
    ASSERT_TRUE(id);
    EXPECT_TRUE(QFile::exists(keyPath));
    EXPECT_TRUE(secure->items.count(kInstallationId));
    EXPECT_EQ(preference("lumvale.v1.meta.schema_version"), base::Json("1"));
    EXPECT_EQ(residueClears, 1) << "a fresh install is wiped";
    EXPECT_EQ(network->lastStore->loads, 1);

    // Set only now, because the wipe of the first start would have removed them.
    putMarkers();
    auto second = bootstrap();
    EXPECT_EQ(second->device().installationId(), id);
    EXPECT_EQ(residueClears, 1) << "a normal launch is not wiped";
    EXPECT_TRUE(markersSurvived());
}

// The rule behind the table: without a key file, legacy keys mean an upgrade and their absence a
// fresh install, whatever the schema says. With a key file, exactly 32 bytes and schema "1" make a
// normal launch, even beside legacy keys; any other length or schema is damage and is wiped.
TEST_F(AppStorageBootstrap, ClassifiesTheStartAndWipesOnlyFreshAndDamagedInstallations) {
    const struct {
        const char* name;
        int keyLength;  // -1: no key file
        // Null leaves the schema entry out altogether, which is a different case from a value that
        // is unknown or does not parse.
        const char* schema;
        bool legacy;
        bool wiped;
        bool migrated;
    } cases[] = {
        {"fresh install", -1, nullptr, false, true, false},
        {"fresh install beside a stale schema", -1, "1", false, true, false},
        {"legacy upgrade", -1, nullptr, true, false, true},
        {"normal launch", 32, "1", false, false, false},
        {"normal launch with legacy keys", 32, "1", true, false, false},
        {"key without schema", 32, nullptr, false, true, false},
        {"unknown schema", 32, "2", false, true, false},
        {"unparsable schema", 32, "one", false, true, false},
        {"short key", 31, "1", false, true, false},
        {"long key", 33, "1", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(keyPath);
        preferencesFile->clear();
        secure->items.clear();
        residueClears = 0;
        network->migrations = 0;
        // Just the length matters here: the secure storage was emptied above, so nothing is left
        // that these bytes would have to decrypt.
        if (c.keyLength >= 0) writeKeyFile(QByteArray(c.keyLength, 'k'));
        if (c.schema) preferencesFile->setValue("lumvale.v1.meta.schema_version", c.schema);
        // One unversioned key is enough to make the installation count as an earlier one.
        if (c.legacy) preferencesFile->setValue("language", "en");
        // The markers must not count as legacy data themselves, or the fresh install rows would
        // migrate instead of being wiped.
        putMarkers();

        auto storage = bootstrap();
        EXPECT_EQ(!markersSurvived(), c.wiped);
        EXPECT_EQ(residueClears, c.wiped ? 1 : 0);
        EXPECT_EQ(network->migrations, c.migrated ? 1 : 0);
        EXPECT_EQ(preference("lumvale.v1.meta.schema_version"), base::Json("1"));
        // This holds for the normal launch rows too, although they start with no stored id: a
        // missing id is created without a wipe.
        EXPECT_TRUE(storage->device().installationId());
    }
}

// Each hook checks the state of the other stores while its own step runs, and `steps` then proves
// that both hooks ran, once each and in this order.
TEST_F(AppStorageBootstrap, WipesSecureStorageFirstAndThePlatformResidueLast) {
    writeKeyFile(QByteArray(32, 'k'));  // no schema: a damaged installation
    // Gives the sensitive folder something to lose; without a file in it the checks on the folder
    // would have nothing to show.
    storage_test::writeFile(QDir(sensitive).filePath(QStringLiteral("left.secure")), "{}");
    putMarkers();
    std::vector<std::string> steps;
    secure->beforeRemoveAll = [&] {
        steps.push_back("secure storage");
        EXPECT_TRUE(preferencesFile->value("marker")) << "preferences still there";
        EXPECT_TRUE(QDir(sensitive).exists());
        EXPECT_TRUE(QFile::exists(keyPath));
    };
    onResidue = [&] {
        steps.push_back("residue");
        // No key at all may be left, so the new schema version has to be written after the residue
        // step, and likewise the new key file.
        EXPECT_TRUE(preferencesFile->keys().empty());
        EXPECT_FALSE(QDir(sensitive).exists());
        EXPECT_FALSE(QFile::exists(keyPath));
    };
    bootstrap();
    EXPECT_EQ(steps, (std::vector<std::string>{"secure storage", "residue"}));
}

// The stored text is an index into the channel types: "4" gives test1 and "0" gives test. An index
// out of range, such as "9" or "-1", text that is no number, and a missing entry all end in
// release.
TEST_F(AppStorageBootstrap, TheStoredEnvironmentIndexScopesTheRunsKeys) {
    const struct {
        const char* stored;
        ChannelType expected;
    } cases[] = {{"4", ChannelType::test1}, {"0", ChannelType::test}, {"9", ChannelType::release},
                 {"-1", ChannelType::release}, {"x", ChannelType::release}, {nullptr, ChannelType::release}};
    // Makes the installation a normal one first. Otherwise the first row would be a fresh install,
    // and the wipe would take the stored index with it.
    bootstrap();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // Undoes what the row before set, so that a row is judged by its own stored value alone.
        AppConfig::setDefChannelType(ChannelType::release);
        preferencesFile->remove("lumvale.v1.settings.channel_type");
        if (c.stored) preferencesFile->setValue("lumvale.v1.settings.channel_type", c.stored);
        auto storage = bootstrap();
        const std::string name = channelTypeName(c.expected);
        EXPECT_EQ(AppConfig::defChannelType(), c.expected);
        EXPECT_EQ(AppStorage::resolveStartupEnvironment(), name);
        EXPECT_EQ(network->environment, name);
        test::await(storage->auth().saveGuestToken("g"));
        // The environment is part of the key, as in "lumvale.v1.auth.test1.guest_token" for the
        // first row.
        EXPECT_TRUE(secure->items.count("lumvale.v1.auth." + name + ".guest_token"));
        test::await(storage->auth().saveGuestToken(std::nullopt));
    }
}

// The first run fails to decrypt and everything is wiped. The second run then finds neither key
// nor schema, so it is a fresh install and wipes once more, which makes two residue clears for one
// call of bootstrap().
TEST_F(AppStorageBootstrap, DataThatNoLongerDecryptsIsWipedAndBootstrappedOnceMore) {
    auto first = bootstrap();
    const auto firstId = first->device().installationId();
    test::await(first->auth().saveGuestToken("guest"));
    test::await(first->settings().saveChannelTypeIndex(4));
    // Neither the stored environment (index 4, test1) nor the default (release), so the check
    // below can tell a restored environment from one that was read or fell back.
    AppConfig::setDefChannelType(ChannelType::dev);
    writeKeyFile(QByteArray(32, 'r'));  // another key: a normal launch that cannot decrypt
    residueClears = 0;

    auto storage = bootstrap();
    EXPECT_NE(storage->device().installationId(), firstId);
    EXPECT_EQ(storage->auth().guestToken(), std::nullopt);
    EXPECT_EQ(residueClears, 2) << "the wipe after the failure, then the fresh start's";
    EXPECT_EQ(AppConfig::defChannelType(), ChannelType::dev) << "the environment the start began with";
    EXPECT_EQ(network->environment, "dev");
    EXPECT_EQ(preference("lumvale.v1.meta.schema_version"), base::Json("1"));
    // QFile::size() is 0 for a file that does not exist, so this also shows that a new key was
    // written after the wipe.
    EXPECT_NE(QFile(keyPath).size(), 0);
}

TEST_F(AppStorageBootstrap, ADecryptionFailureOfTheSecondRunIsNotHidden) {
    bootstrap();
    int loads = 0;
    // Set after the first start, which must succeed. The hook throws on each load, so the wipe
    // cannot cure the failure and the second run's exception reaches the caller.
    network->onLoad = [&] {
        ++loads;
        throw StorageDecryptionException();
    };
    residueClears = 0;
    EXPECT_THROW(bootstrap(), StorageDecryptionException);
    EXPECT_EQ(loads, 2) << "wiped and tried exactly once more";
}

// Only a decryption failure may lead to the wipe and the second run. A value in a bad format ends
// the start with its exception and leaves the user's data where it is.
TEST_F(AppStorageBootstrap, OtherLoadFailuresEndTheStartWithoutAWipe) {
    bootstrap();
    putMarkers();
    network->onLoad = [] { throw StoredValueFormatError("bad network value"); };
    EXPECT_THROW(bootstrap(), StoredValueFormatError);
    EXPECT_TRUE(markersSurvived());

    // A damaged value beside data that does not decrypt: the damaged value is reported.
    writeKeyFile(QByteArray(32, 'r'));
    // Encrypted with a key of 'o' bytes while the key file now holds 'r' bytes, so the id cannot
    // be decrypted. The hook on the network load is still set, so both failures meet in one start,
    // and the format error has to win because the decryption failure would wipe.
    secure->items[kInstallationId] = StorageCrypto().encryptString("id", QByteArray(32, 'o'));
    EXPECT_THROW(bootstrap(), StoredValueFormatError);
    EXPECT_TRUE(markersSurvived());
}

// The schema version is written only after a successful migration. A failed one leaves a key file
// without a schema, which the next start takes for a damaged installation.
TEST_F(AppStorageBootstrap, AFailedMigrationSkipsTheLoadsAndLeavesTheSchemaForTheNextStartToWipe) {
    preferencesFile->setValue("language", "en");
    network->migrationSucceeds = false;
    auto storage = bootstrap();
    EXPECT_EQ(network->migrations, 1);
    EXPECT_EQ(network->lastStore->loads, 0);
    // The id is created and saved even though the other stores were not loaded, so the run can go
    // on with an identity.
    EXPECT_TRUE(storage->device().installationId());
    EXPECT_TRUE(secure->items.count(kInstallationId));
    EXPECT_EQ(preference("lumvale.v1.meta.schema_version"), std::nullopt);

    // A migration would succeed from here on, so the unchanged count below shows that none was
    // tried.
    network->migrationSucceeds = true;
    residueClears = 0;
    bootstrap();
    EXPECT_EQ(residueClears, 1) << "key without schema: wiped";
    EXPECT_EQ(network->migrations, 1) << "not migrated again";
    // The legacy value that did not move is lost with the wipe; it is not kept for a later
    // attempt.
    EXPECT_FALSE(preference("language"));
}

TEST_F(AppStorageBootstrap, ClearUserSessionForgetsTheAccountAndTheLocks) {
    auto storage = bootstrap();
    test::await(storage->auth().saveGuestToken("g"));
    test::await(storage->auth().saveUserToken("u"));
    // Tokens are kept in secure storage and locks in the preferences, so clearing the session has
    // to reach both. The checks look at the values in memory and at the entries beneath them.
    test::await(storage->security().saveAccessCodeLockUntil(123));
    test::await(storage->device().saveClientId("client"));
    test::await(storage->clearUserSession());
    EXPECT_EQ(storage->auth().guestToken(), std::nullopt);
    EXPECT_EQ(storage->auth().userToken(), std::nullopt);
    EXPECT_EQ(storage->security().accessCodeLockUntil(), std::nullopt);
    EXPECT_FALSE(secure->items.count("lumvale.v1.auth.release.guest_token"));
    EXPECT_FALSE(preference("lumvale.v1.security.release.access_lock"));
    EXPECT_TRUE(secure->items.count("lumvale.v1.device.client_id")) << "the device identity stays";
}

// A write killed between its temporary and the move leaves "<name>.<digits>.tmp":
// the next start removes those in our folders, and nothing else.
TEST_F(AppStorageBootstrap, AStartRemovesTheTemporariesOfInterruptedWritesAndNothingElse) {
    // Makes the start under test a normal launch, so that the files disappear through the cleanup
    // and not through a wipe, which would take the kept ones in the sensitive folder as well.
    bootstrap();
    const QStringList stale{QStringLiteral("preferences.json.1734200000123456.tmp")};
    const QStringList staleSensitive{QStringLiteral("fa7fc3f9.secure.1734200000123456.tmp")};
    // Each name misses the pattern in one point: no digits before ".tmp", a letter among the
    // digits, something after ".tmp", and no name before the digits.
    const QStringList kept{QStringLiteral("notes.tmp"), QStringLiteral("preferences.json.12a.tmp"),
                           QStringLiteral("a.123.tmp.old"), QStringLiteral(".123.tmp")};
    for (const auto& name : stale + kept) storage_test::writeFile(QDir(root.path()).filePath(name), "x");
    for (const auto& name : staleSensitive + kept) storage_test::writeFile(QDir(sensitive).filePath(name), "x");

    bootstrap();
    for (const auto& name : stale) EXPECT_FALSE(QFile::exists(QDir(root.path()).filePath(name))) << name.toStdString();
    for (const auto& name : staleSensitive) EXPECT_FALSE(QFile::exists(QDir(sensitive).filePath(name))) << name.toStdString();
    for (const auto& name : kept) {
        EXPECT_TRUE(QFile::exists(QDir(root.path()).filePath(name))) << name.toStdString();
        EXPECT_TRUE(QFile::exists(QDir(sensitive).filePath(name))) << name.toStdString();
    }
}

// A file that cannot be opened fails the test but does not stop it: ASSERT_TRUE returns without a
// value, so it cannot be used in a function that returns one.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A normal launch has nothing to write: it starts on a disk without a free byte.
TEST(AppStorageOnAFullDisk, ANormalLaunchStartsWithoutWriting) {
    const auto mount = test::SmallFileSystem::mountPoint();
    // Without a mount point the test hands itself over to be run inside such a file system and
    // ends here; the lines below run only where there is one.
    if (!mount) return test::SmallFileSystem::runCurrentTestInside();
    // Used directly and not through the fixture, because the root must be the small file system
    // and not a temporary folder.
    BootstrapPlace place(*mount);
    const auto id = place.bootstrap()->device().installationId();
    ASSERT_TRUE(id);
    const QByteArray preferences = contentOf(place.preferencesPath);

    // Filled only after the first start, which has to write its key, id and schema.
    const QString filler = test::SmallFileSystem::fill(*mount);
    std::shared_ptr<AppStorage> storage;
    ASSERT_NO_THROW(storage = place.restart());
    EXPECT_EQ(storage->device().installationId(), id);
    EXPECT_EQ(place.residueClears, 1) << "only the first start wipes";
    EXPECT_EQ(contentOf(place.preferencesPath), preferences);
}

struct DamagedPreferences {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    QByteArray content;
};

class AppStorageDamagedPreferences : public AppStorageBootstrap,
                                     public testing::WithParamInterface<DamagedPreferences> {
protected:
    std::vector<LoganRecord> records;
    // setSink installs the new sink and returns the earlier one. `records` is declared before this
    // line because the sink writes to it.
    Logan::Sink previousSink = Logan::setSink([this](const LoganRecord& r) { records.push_back(r); });
    // The sink holds `this`, so it must be replaced before the fixture goes away.
    ~AppStorageDamagedPreferences() override { Logan::setSink(previousSink); }

    QStringList asideFiles() const {
        return QDir(root.path()).entryList({QStringLiteral("preferences.json.damaged-*")}, QDir::Files, QDir::Name);
    }
    int asideLines() const {
        return static_cast<int>(std::count_if(records.begin(), records.end(), [](const LoganRecord& r) {
            return r.message.find("preferences file did not hold a JSON object") != std::string::npos;
        }));
    }
};

// A preferences file that is not a JSON object no longer ends every start: it
// is kept under a new name, the start goes on with defaults (as a damaged
// installation, so everything else is wiped too), and the log says so once.
TEST_P(AppStorageDamagedPreferences, IsKeptAsideAndTheStartGoesOnWithDefaults) {
    bootstrap();
    putMarkers();
    storage_test::writeFile(preferencesPath, GetParam().content);

    std::shared_ptr<AppStorage> storage;
    // restart() and not bootstrap(): the old preferences object still has the good values in
    // memory and would not see the damaged file.
    ASSERT_NO_THROW(storage = restart());
    ASSERT_EQ(asideFiles().size(), 1);
    const QString aside = asideFiles()[0];
    EXPECT_EQ(contentOf(QDir(root.path()).filePath(aside)), GetParam().content);
    EXPECT_FALSE(markersSurvived());
    // One clear from the first, fresh start and one from this start.
    EXPECT_EQ(residueClears, 2);
    EXPECT_EQ(preference("lumvale.v1.meta.schema_version"), base::Json("1"));
    EXPECT_TRUE(storage->device().installationId());
    ASSERT_EQ(asideLines(), 1);
    // Takes the last record, so the line about the damaged file must also be the last one logged
    // by this start.
    EXPECT_NE(records.back().message.find(aside.toStdString()), std::string::npos) << records.back().message;

    restart();
    EXPECT_EQ(asideLines(), 1) << "said once";
    EXPECT_EQ(residueClears, 2) << "the next start is a normal launch";

    // Damaged again at once: the earlier copy is never replaced.
    storage_test::writeFile(preferencesPath, "second");
    restart();
    const QStringList both = asideFiles();
    ASSERT_EQ(both.size(), 2);
    EXPECT_TRUE(both.contains(aside));
    EXPECT_EQ(contentOf(QDir(root.path()).filePath(aside)), GetParam().content);
    EXPECT_EQ(asideLines(), 2);
}

// CutShort and Empty do not parse, Array and Text are valid JSON but no object, and NotUtf8 has
// the shape of an object with bytes inside its string that UTF-8 does not allow.
INSTANTIATE_TEST_SUITE_P(Contents, AppStorageDamagedPreferences,
                         testing::Values(DamagedPreferences{"CutShort", "{\"lumvale.v1.meta.schema_version\":"},
                                         DamagedPreferences{"Array", "[\"1\"]"},
                                         DamagedPreferences{"Empty", ""},
                                         DamagedPreferences{"NotUtf8", "{\"a\":\"\xC0\xAF\"}"},
                                         DamagedPreferences{"Text", "\"1\""}),
                         [](const testing::TestParamInfo<DamagedPreferences>& info) { return info.param.name; });

}  // namespace
