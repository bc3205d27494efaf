// The real `lumvale` with a local deployment, in a fresh home: the one scripts/standins.sh
// writes (as scripts/run.sh starts them) is taken, and offscreen the client prints nothing
// on the terminal; a deployment file that cannot be read ends the start-up as a failure
// instead of falling back to the build's deployment.
// (Whether the client's requests reach the stand-ins before the splash's 3 s are over
// depends on the machine's speed; the in-process end-to-end tests check those requests.)
#include "tests/e2e/client_process.h"
#include "tests/e2e/standins_run.h"
#include "tests/support/run_loop.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class LocalDeploymentRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus with a Secret Service";
    }
    test::StandinsRun standins;
    test::ClientProcess client;
};

TEST_F(LocalDeploymentRunTest, AFreshClientTakesTheStandinsDeployment) {
    client.environment.insert(QStringLiteral("LUMVALE_LOCAL_DEPLOYMENT"), standins.start());
    client.start();
    // The application's start is logged once its objects exist, after the deployment's line.
    const auto started = [&] { return client.log().contains("P2P diagnostics event=appStarted "); };
    ASSERT_TRUE(test::runUntil([&] { return started() || client.process.state() == QProcess::NotRunning; },
                               test::ClientProcess::kLimit));
    ASSERT_TRUE(started()) << client.report();
    EXPECT_TRUE(client.log().contains("App: local deployment " + standins.deploymentFile().toUtf8() + "\n"));
    EXPECT_EQ(client.process.state(), QProcess::Running);
}

// Offscreen, as scripts/run.sh runs the client without a display, the platform lacks what
// the window asks of it (its size limits, its opacity while it waits for its first frame,
// its raise once shown) and says so. Those notices are the client's log's: the client
// prints nothing on the person's terminal.
TEST_F(LocalDeploymentRunTest, OffscreenTheClientPrintsNothingOnTheTerminal) {
    client.environment.insert(QStringLiteral("LUMVALE_LOCAL_DEPLOYMENT"), standins.start());
    client.start();
    QByteArray printed;
    // How often the platform said it lacks `feature`, on the terminal or in the log.
    const auto said = [&](const char* feature) {
        printed += client.process.readAllStandardOutput() + client.process.readAllStandardError();
        const QByteArray notice = QByteArray("This plugin does not support ") + feature;
        return printed.count(notice) + client.log().count(notice);
    };
    // Until the window has been shown and raised, and made opaque, after its first frame.
    ASSERT_TRUE(test::runUntil(
        [&] {
            return (said("propagateSizeHints()") >= 2 && said("setting window opacity") >= 2 && said("raise()") >= 1) ||
                   client.process.state() == QProcess::NotRunning;
        },
        test::ClientProcess::kLimit))
        << client.report();
    ASSERT_EQ(client.process.state(), QProcess::Running) << client.report();
    EXPECT_EQ(printed.toStdString(), "") << "the client printed this on the terminal";
    EXPECT_TRUE(client.log().contains("] [CODE] [Qt] warning: This plugin does not support raise()\n")) << client.log().toStdString();
}

TEST_F(LocalDeploymentRunTest, AnUnreadableDeploymentEndsTheStartAsAFailure) {
    client.environment.insert(QStringLiteral("LUMVALE_LOCAL_DEPLOYMENT"), standins.folder() + QStringLiteral("/none.json"));
    client.start();
    ASSERT_TRUE(test::runUntil([&] { return client.process.state() == QProcess::NotRunning; }, test::ClientProcess::kLimit));
    EXPECT_NE(client.process.exitCode(), 0);
    const QByteArray log = client.log();
    EXPECT_TRUE(log.contains("Application start-up failed: Local deployment " + standins.folder().toUtf8() +
                             "/none.json: cannot read"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("HTTP Request")) << "nothing was sent anywhere";
}

}  // namespace
