// Storage as separate runs of the client see it: restarts and kills.
#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/installation_key_store.h"
#include "plugins/secure_storage/keychain_secure_storage_plugin.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"
#include "tests/support/temp_home.h"
#include "tests/support/built_programs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

using namespace lumvale;

namespace {

const QString kProbe = test::storageProbe();

// Output of a probe run that ends by itself.
QString runProbe(const QStringList& arguments) {
    QProcess probe;
    probe.start(kProbe, arguments);
    EXPECT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    return QString::fromUtf8(probe.readAllStandardOutput());
}

TEST(SecureStorageAcrossProcesses, RestartsKeepTheInstallationIdUntilTheKeyChanges) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus with a Secret Service";
    test::TempHome home;
    const QString installation = QDir(home.path()).filePath(QStringLiteral("host/installation"));
    const QString service = QStringLiteral("lumvale-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QStringList arguments{QStringLiteral("bootstrap"), installation, service};
    const QRegularExpression idLine(QStringLiteral("^installation_id=([0-9a-f-]{36})$"),
                                    QRegularExpression::MultilineOption);

    const auto first = idLine.match(runProbe(arguments));
    const auto second = idLine.match(runProbe(arguments));
    ASSERT_TRUE(first.hasMatch() && second.hasMatch());
    EXPECT_EQ(first.captured(1), second.captured(1));

    storage_test::writeFile(QDir(installation).filePath(QStringLiteral("install.key")), QByteArray(32, '\x5A'));
    const auto third = idLine.match(runProbe(arguments));
    ASSERT_TRUE(third.hasMatch());
    EXPECT_NE(third.captured(1), first.captured(1));

    test::await(KeychainSecureStoragePlugin(service).removeAll());
}

// One key written over and over by a probe that is killed at a random moment.
struct KillLane {
    QString folder;
    QString keyFile;
    QByteArray key;
    std::int64_t onDisk = 0;
    std::unique_ptr<QProcess> probe;
};

std::int64_t counterIn(const std::optional<std::string>& value) {
    if (!value) return -1;
    return std::stoll(value->substr(0, value->find(':')));
}

std::int64_t lastConfirmed(const QByteArray& output, std::int64_t before) {
    std::int64_t last = before;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("wrote ")) last = line.mid(6).toLongLong();
    }
    return last;
}

// Names the seed of the kill moments: a failure's run draws the same moments
// again when it is given back here.
constexpr char kKillSeedVariable[] = "LUMVALE_KILL_MOMENTS_SEED";

// The seed that `kKillSeedVariable` gives, a fresh one from the random device
// when it is not set, or none when its text is no seed.
std::optional<std::uint32_t> killMomentsSeed() {
    const char* given = std::getenv(kKillSeedVariable);
    if (given == nullptr) return std::random_device{}();
    const std::string_view text(given);
    std::uint32_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return seed;
}

TEST(EncryptedFileAcrossProcesses, AKillDuringAWriteLeavesThePreviousOrTheNewValue) {
    constexpr int kLanes = 8;
    constexpr int kRoundsPerLane = 25;  // 200 killed runs in all
    const std::string keyName = "lumvale.v1.network.release.local_networks";
    QTemporaryDir root;
    const std::optional<std::uint32_t> seed = killMomentsSeed();
    ASSERT_TRUE(seed) << kKillSeedVariable << " is no seed: " << std::getenv(kKillSeedVariable);
    // The moments repeat with the seed; how far each probe got by its moment
    // is the machine's.
    const std::string replay = std::string(kKillSeedVariable) + "=" + std::to_string(*seed);
    std::cout << "Kill moments drawn with " << replay << std::endl;
    SCOPED_TRACE("kill moments drawn with " + replay);
    std::mt19937 random(*seed);
    std::uniform_int_distribution<int> delayMicros(0, 80000);

    std::vector<KillLane> lanes(kLanes);
    for (int i = 0; i < kLanes; ++i) {
        auto& lane = lanes[i];
        lane.folder = QDir(root.path()).filePath(QStringLiteral("lane%1/sensitive").arg(i));
        lane.keyFile = QDir(root.path()).filePath(QStringLiteral("lane%1/install.key").arg(i));
        InstallationKeyStore keys(lane.keyFile);
        lane.key = test::await(keys.getOrCreate());
        EncryptedFileBackend backend(lane.folder, StorageCrypto{}, lane.key);
        test::await(backend.write(keyName, std::string("0:first value")));
    }

    for (int round = 0; round < kRoundsPerLane; ++round) {
        for (auto& lane : lanes) {
            lane.probe = std::make_unique<QProcess>();
            lane.probe->start(kProbe, {QStringLiteral("write"), lane.folder, lane.keyFile, QString::fromStdString(keyName)});
        }
        for (auto& lane : lanes) {
            while (!lane.probe->canReadLine()) ASSERT_TRUE(lane.probe->waitForReadyRead(30000)) << "probe not ready";
            ASSERT_EQ(lane.probe->readLine(), "ready\n");
        }
        // The random moment of the kill is what this test is about, so it
        // waits in real time here: nothing is waited for but the moment itself.
        std::vector<std::pair<int, KillLane*>> kills;
        for (auto& lane : lanes) kills.emplace_back(delayMicros(random), &lane);
        std::sort(kills.begin(), kills.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [delay, lane] : kills) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(delay));
            lane->probe->kill();  // SIGKILL
        }
        for (auto& lane : lanes) {
            ASSERT_TRUE(lane.probe->waitForFinished(30000));
            ASSERT_EQ(lane.probe->exitStatus(), QProcess::CrashExit);
            const std::int64_t confirmed = lastConfirmed(lane.probe->readAllStandardOutput(), lane.onDisk);
            EncryptedFileBackend reader(lane.folder, StorageCrypto{}, lane.key);
            std::optional<std::string> value;
            ASSERT_NO_THROW(value = test::await(reader.read(keyName))) << "round " << round;
            const std::int64_t found = counterIn(value);
            EXPECT_TRUE(found == confirmed || found == confirmed + 1)
                << "round " << round << ": found " << found << ", last confirmed " << confirmed;
            lane.onDisk = found;
        }
    }
}

}  // namespace
