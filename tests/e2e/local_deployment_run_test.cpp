// The real `lumvale` with a local deployment, in a fresh home: the one scripts/standins.sh
// writes (as scripts/run.sh starts them) is taken; a deployment file that cannot be read
// ends the start-up as a failure instead of falling back to the build's deployment.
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
