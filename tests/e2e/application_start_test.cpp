// The real `lumvale` with the real application, offscreen, in a fresh home: a second
// `lumvale` started while the first runs ends with 0, logging and writing nothing.
#include "tests/support/run_loop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

constexpr std::chrono::milliseconds kProgramLimit{60000};

// Every file under `folder` with its size and change time.
std::map<QString, QString> filesUnder(const QString& folder) {
    std::map<QString, QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        files[file.filePath()] = QString::number(file.size()) + QLatin1Char(' ') +
                                 file.lastModified().toString(Qt::ISODateWithMs);
    }
    return files;
}

class ApplicationStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus with a Secret Service";
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    }
    void TearDown() override {
        for (QProcess* process : {&first, &second}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->kill();
            test::runUntil([&] { return process->state() == QProcess::NotRunning; });
        }
    }

    void start(QProcess& process) {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LUMVALE_HOST_PROGRAM), {});
    }

    QString lockFile() const { return home.path() + QStringLiteral("/share/lumvale/instance.lock"); }

    // How many application starts the log holds.
    int appStarts() const {
        QFile log(home.path() + QStringLiteral("/share/lumvale/logs/Lumvale_win_log.txt"));
        if (!log.open(QIODevice::ReadOnly)) return 0;
        return int(log.readAll().count("P2P diagnostics event=appStarted "));
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
    QProcess second;
};

TEST_F(ApplicationStartTest, ASecondInstanceEndsWithZeroAndWritesNothing) {
    start(first);
    // The application's start is logged once its objects exist, well after the lock.
    ASSERT_TRUE(test::runUntil([&] { return appStarts() == 1 || first.state() == QProcess::NotRunning; },
                               kProgramLimit));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(lockFile()));
    const auto before = filesUnder(home.path());

    start(second);
    ASSERT_TRUE(test::runUntil([&] { return second.state() == QProcess::NotRunning; }, kProgramLimit));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << "the running instance is unchanged";
    EXPECT_EQ(appStarts(), 1) << "the second instance logged nothing";
    // Nothing new outside the running instance's own data folder.
    for (const auto& [path, stamp] : filesUnder(home.path())) {
        if (path.startsWith(home.path() + QStringLiteral("/share/"))) continue;
        EXPECT_TRUE(before.count(path)) << "new file " << path.toStdString();
    }
}

}  // namespace
