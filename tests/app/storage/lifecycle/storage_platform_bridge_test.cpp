/*
 * Checks where storage puts its folders, how it reacts when the host cannot name one, and which
 * permissions end up on disk. A scripted host feeds its answer to the bridge, and the tests then
 * compare the returned path, the captured log records and the real file modes. The later tests run
 * the whole bootstrap against the same kind of host and save a user, so that real files exist to
 * inspect. Host answers are set before the call that asks for them, since the fake evaluates them
 * at that time.
 */
#include "app/storage/lifecycle/storage_platform_bridge.h"

#include "app/storage/backends/storage_errors.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/logan/logan.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumvale;

namespace {

using storage_test::FakeLifecycleHost;

// Member order matters: the host exists before the bridge that takes it, and the records before
// the sink that appends to them.
class StoragePlatformBridgeTest : public testing::Test {
protected:
    test::TempHome home;
    std::shared_ptr<FakeLifecycleHost> host = std::make_shared<FakeLifecycleHost>();
    StoragePlatformBridge bridge{host};
    std::vector<LoganRecord> records;
    Logan::Sink previousSink = Logan::setSink([this](const LoganRecord& r) { records.push_back(r); });

    // Restores the earlier sink while the members are still alive, because the installed lambda
    // holds this fixture's address and would otherwise append to a destroyed vector.
    ~StoragePlatformBridgeTest() override { Logan::setSink(previousSink); }

    static unsigned modeOf(const QString& path) {
        // Zeroed so that a failed stat yields mode 0 as well as a recorded failure, not leftover
        // stack bytes.
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        // Keeps only the permission bits: a folder whose st_mode is 040700 gives 0700.
        return info.st_mode & 0777;
    }
};

TEST_F(StoragePlatformBridgeTest, UsesTheFolderTheHostAnswers) {
    const QString answered = QDir(home.path()).filePath(QStringLiteral("host/private"));
    host->answer = [&] { return answered.toStdString(); };
    EXPECT_EQ(test::await(bridge.installationDirectory()), answered);
    EXPECT_TRUE(records.empty());
}

TEST_F(StoragePlatformBridgeTest, FallsBackToAnOwnerOnlyLocalFolderAndSaysSo) {
    // No answer, an empty answer and a refusal by the host must all lead to the same fallback.
    const std::function<std::optional<std::string>()> answers[] = {
        [] { return std::optional<std::string>(); },
        [] { return std::optional<std::string>(""); },
        []() -> std::optional<std::string> { throw StorageHostAnswerError("storage_path: Unable to create"); },
    };
    for (const auto& answer : answers) {
        host->answer = answer;
        // Emptied for each case, so the size check below means one record per fallback, not a
        // running total.
        records.clear();
        const QString folder = test::await(bridge.installationDirectory());
        EXPECT_EQ(folder, StoragePlatformBridge::fallbackInstallationDirectory());
        EXPECT_TRUE(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
        EXPECT_TRUE(folder.endsWith(QStringLiteral("storage/installation")));
        EXPECT_EQ(modeOf(folder), 0700u);
        // The parent is the storage folder itself, which must be as private as the installation
        // folder inside it.
        EXPECT_EQ(modeOf(QFileInfo(folder).absolutePath()), 0700u);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, LoganLogType::error);
        EXPECT_NE(records[0].message.find("installationPath unavailable"), std::string::npos);
    }
}

TEST_F(StoragePlatformBridgeTest, AFallbackFolderOfAnotherUserIsRefused) {
    const QString folder = StoragePlatformBridge::fallbackInstallationDirectory();
    QDir().mkpath(folder);
    // An ordinary user cannot give a folder away, so such a run is skipped, not failed.
    if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    EXPECT_THROW(test::await(bridge.installationDirectory()), StorageFileError);
    // Relies on mkpath having left a wider mode, such as 0755 under umask 022; 0700 here would
    // mean the folder was changed before being refused.
    EXPECT_NE(modeOf(folder), 0700u) << "its mode is left alone";
}

TEST_F(StoragePlatformBridgeTest, AFailureThatIsNotTheHostsAnswerPropagates) {
    host->answer = []() -> std::optional<std::string> { throw std::runtime_error("no handler for the channel"); };
    EXPECT_THROW(test::await(bridge.installationDirectory()), std::runtime_error);
    host->onClearResidue = [] { throw StorageHostAnswerError("refused"); };
    // Has no expectation because await would rethrow: getting past this line shows that the host's
    // refusal was absorbed.
    test::await(bridge.clearPlatformResidue());
    host->onClearResidue = [] { throw std::runtime_error("no handler for the channel"); };
    EXPECT_THROW(test::await(bridge.clearPlatformResidue()), std::runtime_error);
}

TEST_F(StoragePlatformBridgeTest, BootstrapKeepsTheKeyWhereTheHostSaysAndEncryptedFilesInApplicationData) {
    const QString answered = QDir(home.path()).filePath(QStringLiteral("host/private"));
    host->answer = [&] { return answered.toStdString(); };
    StoragePlatform platform{host, std::make_shared<storage_test::MemorySecureStorage>(),
                             std::make_shared<storage_test::FakeNetworkStorage>()};
    auto storage = test::await(AppStorage::bootstrap(platform));
    test::await(storage->auth().saveUserInfo(User::fromJson(base::Json{{"id", "7"}})));

    EXPECT_TRUE(QFile::exists(QDir(answered).filePath(QStringLiteral("install.key"))));
    const QString sensitive = test::await(bridge.sensitiveDirectory());
    EXPECT_EQ(sensitive, QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                             .filePath(QStringLiteral("storage/sensitive")));
    EXPECT_EQ(QDir(sensitive).entryList(QDir::Files).size(), 1);
    // The test itself never asks for clearing, so the single counted call came from the storage
    // code.
    EXPECT_EQ(host->residueClears, 1);
}

// Whatever the umask, and over folders an earlier version left open to
// others, what a start-up and a write leave is private to the user.
TEST_F(StoragePlatformBridgeTest, AStartUpLeavesEveryFolderAndFileOfOursPrivateWhateverTheUmask) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(QDir(data).filePath(QStringLiteral("storage")));
    ::chmod(QFile::encodeName(QDir(data).filePath(QStringLiteral("storage"))).constData(), 0755);
    // With nothing masked, a file created with 0666 would stay open to everyone, so private modes
    // must be set explicitly. The umask belongs to the whole process and is put back after the
    // write.
    const mode_t previousUmask = ::umask(0);
    host->answer = [&] { return QDir(home.path()).filePath(QStringLiteral("host/private")).toStdString(); };
    StoragePlatform platform{host, std::make_shared<storage_test::MemorySecureStorage>(),
                             std::make_shared<storage_test::FakeNetworkStorage>()};
    auto storage = test::await(AppStorage::bootstrap(platform));
    test::await(storage->auth().saveUserInfo(User::fromJson(base::Json{{"id", "7"}})));
    ::umask(previousUmask);

    const QString sensitive = QDir(data).filePath(QStringLiteral("storage/sensitive"));
    for (const QString& folder : {data, QDir(data).filePath(QStringLiteral("storage")), sensitive}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    }
    QStringList files{QDir(data).filePath(QStringLiteral("preferences.json"))};
    for (const QString& name : QDir(sensitive).entryList(QDir::Files)) files << QDir(sensitive).filePath(name);
    // Expects preferences.json plus one encrypted file; without this count, an empty sensitive
    // folder would pass the loop below unnoticed.
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
}

}  // namespace
