#pragma once
// Runs a data-plane suite of this test program in a process of its own, one that
// enters the client's namespace before the application's threads and sockets exist.
#include "tests/e2e/inner_test_process.h"
#include "tests/support/data_plane_fixture.h"

#include <QProcessEnvironment>
#include <QString>

namespace test {

// Skipped, or failed, as skipWithoutDataPlane says where the data plane cannot run;
// otherwise runs `suite` with `insideVariable` set to "1" (its tests skip without it)
// and expects it to pass.
inline void expectDataPlaneSuitePasses(const char* insideVariable, const QString& suite) {
    skipWithoutDataPlane();
    if (testing::Test::IsSkipped() || testing::Test::HasFailure()) return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
    expectInnerSuitePasses(environment, suite);
}

}  // namespace test
