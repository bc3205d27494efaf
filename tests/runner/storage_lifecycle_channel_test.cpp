/*
 * Drives the storage lifecycle channel end to end: a call on the app side passes through
 * HandleStorageLifecycleCall and the native platform to real folders under a temporary home, and
 * the tests then inspect the disk. The fixture wires the handler before each test and afterwards
 * requires that the channel recorded no faults. Several tests change environment variables or the
 * working directory, which belong to the whole process, so tests in this binary can't run in
 * parallel threads.
 */
#include "runner/storage_lifecycle_channel.h"

#include "runner/linux/private_directory.h"
#include "tests/engine/channel_harness.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace runner {
namespace {

namespace fs = std::filesystem;
using engine::EncodableValue;

// Serves the storage channel with the Linux platform over a throw-away home.
class StorageLifecycleChannelTest : public ::testing::Test {
protected:
    // The handler builds a new platform object for each call, so nothing is carried from one call
    // to the next except what is on disk.
    StorageLifecycleChannelTest() {
        channel.host.setMethodCallHandler([](const engine::MethodCall& call, auto result) {
            HandleStorageLifecycleCall(call, std::move(result), NativeStoragePlatform());
        });
    }
    // The streamed operand is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    ~StorageLifecycleChannelTest() override { EXPECT_TRUE(channel.faults.empty()) << channel.faults.front(); }

    // Built from the temporary home and not from the environment, so it still names the same
    // folder after a test changes HOME or XDG_DATA_HOME.
    fs::path base() const { return fs::path(home.path().toStdString()) / ".local/share/Lumvale"; }

    // The "storage_path" error's message; fails the test on any other outcome.
    std::string storageError() {
        try {
            // Only PlatformException is caught here. Another exception type leaves the function
            // and fails the test through the framework.
            test::rethrowFailure(channel.app.invokeMethod("installationPath"));
        } catch (const engine::PlatformException& e) {
            EXPECT_EQ(e.code(), "storage_path");
            EXPECT_TRUE(e.details().isNull());
            return e.message().value_or("");
        }
        ADD_FAILURE() << "expected the storage_path error";
        return {};
    }

    // Declared before the channel, so the home exists first and is removed last.
    test::TempHome home;
    test::ChannelHarness channel{kStorageLifecycleChannel};
};

// Returns the permission bits including setuid, setgid and sticky, so a comparison with 0700 also
// fails when one of those is set. It also expects the current user to own the path. If stat fails,
// the zeroed struct makes the result 0.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    EXPECT_EQ(status.st_uid, ::geteuid()) << path;
    return status.st_mode & 07777;
}

TEST_F(StorageLifecycleChannelTest, InstallationPathCreatesThreePrivateFoldersAndAnswersTheSameEachTime) {
    const EncodableValue answer = test::await(channel.app.invokeMethod("installationPath"));
    const fs::path installation = base() / "storage/installation";
    EXPECT_EQ(answer, EncodableValue(installation.string()));
    for (const fs::path& folder : {base(), base() / "storage", installation}) EXPECT_EQ(modeOf(folder), 0700u);

    // Loosened in between: the second call makes them private again.
    fs::permissions(base() / "storage", fs::perms::group_read | fs::perms::others_exec, fs::perm_options::add);
    // The answer must be unchanged although the folder's mode had to be repaired on the way.
    EXPECT_EQ(test::await(channel.app.invokeMethod("installationPath")), answer);
    EXPECT_EQ(modeOf(base() / "storage"), 0700u);
}

TEST_F(StorageLifecycleChannelTest, AFolderThatCannotBeMadePrivateIsTheErrorWithItsNumber) {
    fs::create_directories(base());
    std::ofstream(base() / "storage") << "a file where a folder belongs";
    // The number after "win32=" is the errno value on Linux. Here it is ENOTDIR, because a regular
    // file occupies the place of the storage folder.
    EXPECT_EQ(storageError(), "Unable to create storage directory (win32=" + std::to_string(ENOTDIR) + ")");
}

TEST_F(StorageLifecycleChannelTest, AFolderOwnedBySomeoneElseIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a folder to another user";
    fs::create_directories(base());
    // Once base() belongs to another user the call must stop there, which is why the storage
    // folder below it must not appear.
    ASSERT_EQ(::chown(base().c_str(), 65534, 65534), 0);
    EXPECT_EQ(storageError(), "Unable to create storage directory (win32=" + std::to_string(EPERM) + ")");
    EXPECT_FALSE(fs::exists(base() / "storage"));
}

TEST_F(StorageLifecycleChannelTest, ClearPlatformResidueRemovesOnlyVpnAndCache) {
    test::await(channel.app.invokeMethod("installationPath"));
    std::ofstream(base() / "storage/installation/install.key") << "key";
    fs::create_directories(base() / "vpn/conf/deep");
    std::ofstream(base() / "vpn/conf/deep/tunnel.conf") << "[Interface]";
    fs::create_directories(base() / "cache");
    std::ofstream(base() / "cache/blob") << "x";
    // A neighbour of the two removed folders, there to show that the clean-up doesn't empty the
    // whole base folder.
    fs::create_directories(base() / "other");

    EXPECT_EQ(test::await(channel.app.invokeMethod("clearPlatformResidue")), EncodableValue());
    EXPECT_FALSE(fs::exists(base() / "vpn"));
    EXPECT_FALSE(fs::exists(base() / "cache"));
    EXPECT_TRUE(fs::exists(base() / "storage/installation/install.key"));
    EXPECT_TRUE(fs::exists(base() / "other"));

    // With both folders already gone the call still succeeds and answers null, so it can be
    // repeated.
    EXPECT_EQ(test::await(channel.app.invokeMethod("clearPlatformResidue")), EncodableValue());
}

TEST_F(StorageLifecycleChannelTest, WithoutAPerUserFolderNothingIsCreatedOrRemovedAnywhere) {
    QTemporaryDir workingDirectory;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingDirectory.path()));
    // Bait in the working directory: if a missing user folder were treated as an empty path,
    // "Lumvale/vpn" would resolve to this folder and be deleted.
    fs::create_directories("Lumvale/vpn");
    qputenv("XDG_DATA_HOME", "relative/data");  // not absolute: to be ignored
    qunsetenv("HOME");

    EXPECT_EQ(storageError(), "Unable to create storage directory (win32=" + std::to_string(ENOENT) + ")");
    EXPECT_EQ(test::await(channel.app.invokeMethod("clearPlatformResidue")), EncodableValue());
    EXPECT_TRUE(fs::exists("Lumvale/vpn"));
    EXPECT_FALSE(fs::exists("relative"));
    // Leaves the temporary directory before it is removed at the end of the scope, so later tests
    // have a valid working directory.
    QDir::setCurrent(previous);
}

TEST_F(StorageLifecycleChannelTest, ARelativeDataHomeFallsBackToTheHomeFolder) {
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(UserDataFolder(), fs::path(home.path().toStdString()) / ".local/share");
}

TEST_F(StorageLifecycleChannelTest, MethodNamesAreComparedExactly) {
    // The last name differs only by a trailing newline, which must not be trimmed before the
    // comparison.
    for (const char* method : {"InstallationPath", "installationpath", "clearplatformresidue", "installationPath\n"}) {
        EXPECT_THROW(test::rethrowFailure(channel.app.invokeMethod(method)), engine::MissingPluginException) << method;
    }
    EXPECT_FALSE(fs::exists(base()));
}

}  // namespace
}  // namespace runner
