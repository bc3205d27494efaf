// The real `lumvale` with the real application, offscreen, in a fresh home: a second
// `lumvale` started while the first runs ends with 0, logging and writing nothing.
#include "tests/e2e/client_process.h"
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
    }
    void TearDown() override { test::ClientProcess::end(second); }

    QString lockFile() const { return client.dataFolder() + QStringLiteral("/instance.lock"); }

    // How many application starts the log holds.
    int appStarts() const { return int(client.log().count("P2P diagnostics event=appStarted ")); }

    test::ClientProcess client;
    QProcess& first = client.process;
    QProcess second;
    const QTemporaryDir& home = client.home;
};

TEST_F(ApplicationStartTest, ASecondInstanceEndsWithZeroAndWritesNothing) {
    client.start(first);
    // The application's start is logged once its objects exist, well after the lock.
    ASSERT_TRUE(test::runUntil([&] { return appStarts() == 1 || first.state() == QProcess::NotRunning; },
                               test::ClientProcess::kLimit));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(lockFile()));
    const auto before = filesUnder(home.path());

    client.start(second);
    ASSERT_TRUE(test::runUntil([&] { return second.state() == QProcess::NotRunning; }, test::ClientProcess::kLimit));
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
