// The control plane's stand-in as a program, as scripts/standins.sh starts it: each run
// prints an access code of its own; runs given the same seed print the same code.
#include "tests/support/run_loop.h"
#include "tests/support/source_paths.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The access code one run prints, with `arguments` added; "" when it prints none.
QString printedCode(const QStringList& arguments = {}) {
    const QTemporaryDir folder;
    QProcess program;
    program.start(test::buildDir() + QStringLiteral("/standins/lumvale_control_plane_standin"),
                  QStringList{QStringLiteral("--ca-out"), folder.filePath(QStringLiteral("ca.pem"))} + arguments);
    QByteArray output;
    // The ready account is printed after the code.
    test::runUntil([&] {
        output += program.readAllStandardOutput();
        return output.contains("ready account: ") || program.state() == QProcess::NotRunning;
    });
    program.kill();
    test::runUntil([&] { return program.state() == QProcess::NotRunning; });
    constexpr QByteArrayView kPrefix = "access code: ";
    const qsizetype at = output.indexOf(kPrefix);
    if (at < 0) {
        ADD_FAILURE() << output.toStdString() << program.readAllStandardError().toStdString();
        return {};
    }
    const qsizetype start = at + kPrefix.size();
    return QString::fromUtf8(output.mid(start, output.indexOf('\n', start) - start));
}

TEST(ControlPlaneProgram, EachRunPrintsAFreshCodeOneSeedTheSameCode) {
    const QString first = printedCode();
    ASSERT_EQ(first.size(), 8) << first.toStdString();
    EXPECT_NE(printedCode(), first);
    const QStringList seeded{QStringLiteral("--seed"), QStringLiteral("5")};
    EXPECT_EQ(printedCode(seeded), printedCode(seeded));
}

}  // namespace
