#pragma once
// Runs some of this program's tests again on Qt Quick's OpenGL renderer: this program
// draws with the software renderer offscreen, which draws some things otherwise (a
// stroke once drawn transparent, the letters of a text from distance fields).
//
// Thread rule: the test's thread.
#include "tests/support/run_loop.h"
#include "tests/support/xvfb_display.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>

namespace test {

// Runs the tests that `filter` names (as --gtest_filter reads it) in a child of this
// program on an X display of its own with a screen of `screen`, on the OpenGL renderer;
// whether at least one ran and all passed there, with the child's output otherwise.
inline ::testing::AssertionResult passOnOpenGl(const QString& filter, QSize screen) {
    XvfbDisplay xvfb;
    const QString display = xvfb.start(screen);
    if (display.isEmpty()) return ::testing::AssertionFailure() << "no X display for the OpenGL renderer";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Frames drawn on the test's thread, as the stepped animations and the grabs need.
    environment.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    // Names the renderer in the output, so that a fall-back to software cannot pass.
    environment.insert(QStringLiteral("QSG_INFO"), QStringLiteral("1"));
    // The OpenGL driver, loaded as a plug-in, keeps allocations to the end that the leak
    // check cannot name; this program's own objects are leak-checked in this run.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    QByteArray output;
    const bool ended = runUntil(
        [&] {
            output += child.readAll();
            return child.state() == QProcess::NotRunning;
        },
        std::chrono::minutes(2));
    output += child.readAll();
    if (!ended) {
        child.kill();
        runUntil([&] { return child.state() == QProcess::NotRunning; });
        return ::testing::AssertionFailure() << "the tests on OpenGL did not end within two minutes:\n" << output.toStdString();
    }
    if (!output.contains("backend OpenGL")) return ::testing::AssertionFailure() << "no OpenGL renderer:\n" << output.toStdString();
    if (!output.contains("[       OK ] ")) return ::testing::AssertionFailure() << "no test ran on OpenGL:\n" << output.toStdString();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        return ::testing::AssertionFailure() << "the tests failed on OpenGL:\n" << output.toStdString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
