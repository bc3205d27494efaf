#pragma once
// The application's owner over the data plane, for a test that runs in a
// process of its own: a thread and every socket keep the network namespace
// they were made in, so the outer test starts this test program again with the
// inner suite alone and a variable set, and that fresh process enters the
// client's namespace before any of the application's threads start. The
// application, the engine's stream and the control-plane stand-in then all
// live on the client's loopback, and the device is reached through the tunnel.
//
// Thread rule: the test's thread.
#include "tests/e2e/inner_test_process.h"
#include "tests/e2e/standin_application.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/run_loop.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

namespace test {

class DataPlaneApplication : public DataPlaneFixture {
public:
    // The inner suite runs where `insideVariable` is set, and is skipped elsewhere.
    explicit DataPlaneApplication(const char* insideVariable) : _insideVariable(insideVariable) {}

    void SetUp() override {
        if (!qEnvironmentVariableIsSet(_insideVariable)) GTEST_SKIP() << "runs in a process of its own only";
        DataPlaneFixture::SetUp();
        if (IsSkipped() || HasFailure()) return;
        inClient = std::make_unique<lumvale::standin::ScopedNamespaceEntry>(run->client().name());
        app = std::make_unique<StandinApplication>(*engine);
    }
    void TearDown() override {
        app.reset();
        inClient.reset();
        DataPlaneFixture::TearDown();
    }

    // After the disconnect: a round that failed on the way started a path
    // capture, which ends before the application does.
    void endAfterDisconnect() {
        EXPECT_TRUE(runUntil([&] { return !app->owner->objects()->pathDiagnostics.isBusy(); }));
        app->plugin.forgetUnanswered();
    }

    std::unique_ptr<lumvale::standin::ScopedNamespaceEntry> inClient;
    std::unique_ptr<StandinApplication> app;

private:
    const char* _insideVariable;
};

// The outer test: `suite` passes in a process of its own with `insideVariable`
// set (skipped, or failed where it is required, without a data plane).
inline void expectPassesInsideItsOwnProcess(const char* insideVariable, const QString& suite) {
    skipWithoutDataPlane();
    if (testing::Test::IsSkipped() || testing::Test::HasFailure()) return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
    expectInnerSuitePasses(environment, suite);
}

}  // namespace test
