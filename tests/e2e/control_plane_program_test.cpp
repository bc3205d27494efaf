// The control plane's stand-in as a program, as scripts/standins.sh starts it: each run
// prints an access code and a binding code of its own; runs given the same seed print the
// same codes.
#include "tests/support/run_loop.h"
#include "tests/support/source_paths.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

// The codes one run prints (access code, binding code), with `arguments` added; "" for one it does not print.
std::pair<QString, QString> printedCodes(const QStringList& arguments = {}) {
    const QTemporaryDir folder;
    QProcess program;
    program.start(test::buildDir() + QStringLiteral("/standins/lumvale_control_plane_standin"),
                  QStringList{QStringLiteral("--ca-out"), folder.filePath(QStringLiteral("ca.pem"))} + arguments);
    QByteArray output;
    // The codes and the ready account are printed at once.
    test::runUntil([&] {
        output += program.readAllStandardOutput();
        return output.contains("ready account: ") || program.state() == QProcess::NotRunning;
    });
    program.kill();
    test::runUntil([&] { return program.state() == QProcess::NotRunning; });
    const auto code = [&](QByteArrayView prefix) {
        const qsizetype at = output.indexOf(prefix);
        if (at < 0) {
            ADD_FAILURE() << prefix.toByteArray().toStdString() << "missing in: " << output.toStdString();
            return QString();
        }
        const qsizetype start = at + prefix.size();
        return QString::fromUtf8(output.mid(start, 8));
    };
    return {code("access code: "), code("binding code: ")};
}

TEST(ControlPlaneProgram, EachRunPrintsFreshCodesOneSeedTheSameCodes) {
    const auto [access, binding] = printedCodes();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-HJ-NP-Z2-9]{8}$")).match(access).hasMatch()) << access.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{8}$")).match(binding).hasMatch()) << binding.toStdString();
    EXPECT_NE(printedCodes().first, access);
    const QStringList seeded{QStringLiteral("--seed"), QStringLiteral("5")};
    EXPECT_EQ(printedCodes(seeded), printedCodes(seeded));
}

}  // namespace
