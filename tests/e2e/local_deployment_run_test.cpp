// The real `lumvale` against the local stand-ins, started as scripts/run.sh starts them
// (scripts/standins.sh), with a fresh home: a new installation registers with the
// stand-in control plane, takes a guest token and lists its networks over TLS to the
// stand-ins' own authority, and asks the update stand-in for the manifest; a deployment
// file that cannot be read ends the start-up as a failure instead of falling back to the
// build's deployment.
#include "tests/e2e/client_process.h"
#include "tests/support/run_loop.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class LocalDeploymentRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus with a Secret Service";
    }
    void TearDown() override {
        client.end();
        if (standins.state() != QProcess::NotRunning) {
            standins.terminate();  // the script ends its stand-ins with it
            test::runUntil([&] { return standins.state() == QProcess::NotRunning; });
        }
    }

    // Starts the stand-ins; the deployment file once they are ready.
    QString startStandins() {
        standins.setProcessChannelMode(QProcess::MergedChannels);
        standins.start(QStringLiteral("bash"), {QStringLiteral(LUMVALE_SOURCE_DIR "/scripts/standins.sh"),
                                                QStringLiteral(LUMVALE_BUILD_DIR), runFolder.path()});
        EXPECT_TRUE(test::runUntil([&] {
            output += standins.readAll();
            return output.contains("stand-ins ready\n") || standins.state() == QProcess::NotRunning;
        }, test::ClientProcess::kLimit));
        EXPECT_TRUE(output.contains("stand-ins ready\n")) << output.toStdString();
        return runFolder.path() + QStringLiteral("/deployment.json");
    }

    QTemporaryDir runFolder;
    QProcess standins;
    QByteArray output;
    test::ClientProcess client;
};

TEST_F(LocalDeploymentRunTest, AFreshClientWorksWithTheStandinsOverTheirOwnAuthority) {
    client.environment.insert(QStringLiteral("LUMVALE_LOCAL_DEPLOYMENT"), startStandins());
    client.start();
    // The update manifest is asked for once the hub shows, after the guest session's requests.
    const auto answered = [&] { return client.log().contains("\"historyVersion\""); };
    ASSERT_TRUE(test::runUntil([&] { return answered() || client.process.state() == QProcess::NotRunning; },
                               test::ClientProcess::kLimit))
        << client.log().toStdString();
    ASSERT_TRUE(answered()) << client.process.readAllStandardError().toStdString();

    const QByteArray log = client.log();
    EXPECT_TRUE(log.contains("App: local deployment " + runFolder.path().toUtf8() + "/deployment.json"));
    EXPECT_TRUE(log.contains(R"({"code":0,"msg":"success","info":{"clientKey":)")) << "registered";
    EXPECT_TRUE(log.contains(R"({"code":0,"msg":"success","info":{"token":"<redacted>"}})")) << "guest token, masked";
    EXPECT_FALSE(log.contains("[CRASH]")) << log.toStdString();
}

TEST_F(LocalDeploymentRunTest, AnUnreadableDeploymentEndsTheStartAsAFailure) {
    client.environment.insert(QStringLiteral("LUMVALE_LOCAL_DEPLOYMENT"), runFolder.path() + QStringLiteral("/none.json"));
    client.start();
    ASSERT_TRUE(test::runUntil([&] { return client.process.state() == QProcess::NotRunning; }, test::ClientProcess::kLimit));
    EXPECT_NE(client.process.exitCode(), 0);
    const QByteArray log = client.log();
    EXPECT_TRUE(log.contains("Application start-up failed: Local deployment " + runFolder.path().toUtf8() +
                             "/none.json: cannot read"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("HTTP Request")) << "nothing was sent anywhere";
}

}  // namespace
