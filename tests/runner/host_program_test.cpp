// The real `lumvale` program, started as a process beside a test application.
#include "tests/runner/host_test_support.h"
#include "tests/support/run_loop.h"
#include "tests/support/built_programs.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

constexpr std::chrono::milliseconds kProgramLimit{60000};

// The outcome of one run. An exitCode of -1 means that the program did not end normally; it can't
// be confused with a real exit code, which is 0 to 255 on Linux.
struct HostRun {
    bool finished = false;
    int exitCode = -1;
    QString errors;
};

// A copy of the host program in `folder` (it finds data/ beside itself),
// started directly or as the last word of `launcher`.
HostRun runHost(const test::HostFolder& folder, const QStringList& arguments, const QProcessEnvironment& environment,
                const QStringList& launcher = {}) {
    const QString program = folder.path() + QStringLiteral("/lumvale");
    // QFile::copy() does not overwrite, so a second run in the same folder uses the copy that is
    // already there.
    if (!QFile::exists(program)) {
        EXPECT_TRUE(QFile::copy(test::hostProgram(), program));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    if (launcher.isEmpty()) {
        process.start(program, arguments);
    } else {
        // The launcher's first word is the program to start, and the rest come before the host's
        // path and arguments, as in `xvfb-run -a env <host> --first`.
        process.start(launcher.front(), launcher.mid(1) + QStringList{program} + arguments);
    }
    HostRun run;
    // Waits by running the event loop, through which QProcess learns that its child has ended.
    // `finished` stays false when the time limit ends the wait.
    run.finished = test::runUntil([&] { return process.state() == QProcess::NotRunning; }, kProgramLimit);
    if (!run.finished) {
        process.kill();
        // Waits for the killed process to end, so that the exit status and the error output read
        // below are final.
        test::runUntil([&] { return process.state() == QProcess::NotRunning; });
    }
    // exitCode() means something only after a normal exit; a crash or the kill above gives -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Keeps the system's environment, so that programs are still found through PATH, but moves the
// home and data folders into the test folder. The storage path expected later, under
// `share/Lumvale`, follows from XDG_DATA_HOME here.
QProcessEnvironment environmentFor(const test::HostFolder& folder, const QString& platform) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path() + QStringLiteral("/share"));
    environment.insert(QStringLiteral("LUMVALE_TEST_APP_RECORD"), folder.recordFile());
    environment.insert(QStringLiteral("LUMVALE_TEST_APP_CLOSE"), QStringLiteral("1"));
    return environment;
}

// One way to display the host: `name` becomes the suffix of the test's name, `platform` the value
// of QT_QPA_PLATFORM, and `xvfb` asks for the launcher below.
struct DisplayCase {
    const char* name;
    const char* platform;
    bool xvfb;
};

// Under a virtual X server. The GL driver is loaded up front so that it stays
// until the leak check at exit: unloaded earlier, its caches look like leaks.
QStringList xvfbLauncher() {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    // An empty list means that xvfb-run is missing. The caller has to check for it, because
    // runHost() takes an empty launcher as a direct start.
    if (xvfbRun.isEmpty()) return {};
    // With -a xvfb-run picks a free server number. `env` sets the variables added below for the
    // host alone, not for xvfb-run and the X server.
    QStringList launcher{xvfbRun, QStringLiteral("-a"), QStringLiteral("env")};
    const QString driver = QStringLiteral("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so");
    if (QFile::exists(driver)) {
        // AddressSanitizer stops a program whose library list does not begin with its own runtime,
        // and the preloaded driver comes before it, so that check is switched off. Options already
        // set are kept in front.
        launcher << QStringLiteral("LD_PRELOAD=") + driver
                 << QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") +
                        QStringLiteral(":verify_asan_link_order=0");
    }
    return launcher;
}

class HostProgramTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(HostProgramTest, RunsTheApplicationWithItsArgumentsAndShowsItAfterTheFirstFrame) {
    QStringList launcher;
    if (GetParam().xvfb) {
        launcher = xvfbLauncher();
        if (launcher.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    }
    test::HostFolder folder{test::testApp()};
    // Qt's own options too: they reach the application unchanged.
    const QStringList arguments{QStringLiteral("--first"), QStringLiteral("two words"), QString(),
                                QStringLiteral("ünï"), QStringLiteral("-reverse")};
    const HostRun run = runHost(folder, arguments, environmentFor(folder, QString::fromUtf8(GetParam().platform)), launcher);
    ASSERT_TRUE(run.finished) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QStringList lines = folder.recordedLines();
    ASSERT_TRUE(test::recordComplete(lines)) << lines.join('\n').toStdString();
    QStringList expectedArguments;
    for (const auto& argument : arguments) expectedArguments << QStringLiteral("arg ") + argument;
    // An empty argument records as "arg " and survives the split as such.
    EXPECT_EQ(lines.mid(0, arguments.size()), expectedArguments);
    // Recorded right after the arguments: the window is still hidden when the application's entry
    // point runs.
    EXPECT_EQ(lines.at(arguments.size()), QStringLiteral("entry shown=0"));
    EXPECT_TRUE(lines.contains(QStringLiteral("plugin SecureStoragePlugin 1")));
    const auto frame = lines.indexOf(QStringLiteral("frame"));
    const auto shown = lines.indexOf(QStringLiteral("shown 10,10,1280,720 lumvale"));
    // indexOf() gives -1 for a line that is absent, which would pass as "before shown", so the
    // frame line is checked on its own. A missing shown line fails the comparison that follows.
    EXPECT_NE(frame, -1) << lines.join('\n').toStdString();
    EXPECT_LT(frame, shown) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("storage ") + folder.path() +
                               QStringLiteral("/share/Lumvale/storage/installation")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("case MissingPluginException")));
}

INSTANTIATE_TEST_SUITE_P(Displays, HostProgramTest,
                         ::testing::Values(DisplayCase{"offscreen", "offscreen", false}, DisplayCase{"xvfb", "xcb", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostProgramStartTest, ExitsWithOneWhenTheApplicationIsMissingOrBroken) {
    for (const auto& c : test::brokenApplications()) {
        // A fresh folder for each case, so that no library or record is left over from the one
        // before.
        test::HostFolder folder(c.library, c.content);
        const HostRun run = runHost(folder, QStringList{}, environmentFor(folder, QStringLiteral("offscreen")));
        ASSERT_TRUE(run.finished) << c.name;
        // A value of exactly 1 also rules out a crash, which runHost() reports as -1.
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral("lumvale: "))) << c.name;
    }
}

}  // namespace
