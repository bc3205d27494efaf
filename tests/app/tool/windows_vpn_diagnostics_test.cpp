/*
 * Checks the PowerShell text built for the WFP state dump, and how the dump is run and logged. The
 * plain tests compare the built text and the quoting directly. The fixture tests let the dump
 * start a real child process, found through PATH, then compare the arguments that it saved to
 * files and the log lines gathered in a vector. The timeout runs on a fake clock that a test moves
 * by hand. PATH has to be set, by install or by the test itself, before the dump starts.
 */
#include "app/tool/windows_vpn_diagnostics.h"

#include "app/tool/encoded_power_shell.h"

#include "base/async/fake_clock.h"
#include "tests/support/run_loop.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/source_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace lumvale {
namespace {

// A file that cannot be opened marks the test as failed but does not stop it, since a fatal
// assertion needs a void function; the caller then compares an empty string.
std::string fileText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

TEST(WindowsVpnDiagnosticsCommand, MatchesTheGoldenTextWithOnlyAddressLiteralsOnceEach) {
    // The list mixes a repeat, an empty entry, an IPv6 address, text that would close the quoted
    // string and start a second command, and an address with a leading space. The golden file
    // fixes what becomes of them, byte for byte.
    const std::string command = WindowsVpnDiagnostics::buildCommand(
        {"203.0.113.10", "", "203.0.113.10", "2001:db8::1", "x'); Remove-Item C:\\ -Recurse; ('", " 198.51.100.1"});
    EXPECT_EQ(command, fileText(test::sourcePath(QStringLiteral("tests/app/tool/golden/wfp_state_command.ps1"))));
}

TEST(WindowsVpnDiagnosticsCommand, WithoutAddressesTheTermListIsEmpty) {
    const std::string command = WindowsVpnDiagnostics::buildCommand({});
    EXPECT_NE(command.find("$terms = @()\n"), std::string::npos);
    // The matches section is printed only when there are terms.
    EXPECT_NE(command.find("if ($terms.Count -gt 0) {\n    Write-Output 'BYPASS_IP_WFP_MATCHES:'"), std::string::npos);
}

TEST(WindowsVpnDiagnosticsCommand, EveryKindOfSingleQuoteIsDoubled) {
    EXPECT_EQ(WindowsVpnDiagnostics::_quotePowerShellString("a'b"), "'a''b'");
    // U+2018 to U+201B count as single quotes too.
    EXPECT_EQ(WindowsVpnDiagnostics::_quotePowerShellString("\u2018x\u2019y\u201Az\u201B"),
              "'\u2018\u2018x\u2019\u2019y\u201A\u201Az\u201B\u201B'");
    EXPECT_EQ(WindowsVpnDiagnostics::_quotePowerShellString("\u201C"), "'\u201C'");  // a double quote is not one
    EXPECT_EQ(WindowsVpnDiagnostics::_quotePowerShellString(""), "''");
}

// A "powershell.exe" first on PATH: a shell script that keeps its arguments and
// answers what the test asks of it.
class FakePowerShell : public ::testing::Test {
protected:
    // The script saves its arguments before the body runs, so the body may end with exit or exec.
    // They are written without a newline, which lets the comparison be exact.
    void install(const std::string& body) {
        ASSERT_TRUE(bin.isValid());
        const QString path = bin.filePath(QString::fromLatin1(kPowerShellProgram));
        std::ofstream script(path.toStdString());
        script << "#!/bin/sh\n"
               << "i=0\nfor a in \"$@\"; do printf '%s' \"$a\" > \"" << bin.path().toStdString()
               << "/arg$i\"; i=$((i+1)); done\n"
               << body;
        // The script must be closed before it is started: this flushes it, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.set("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    }

    std::vector<std::string> arguments() const {
        std::vector<std::string> args;
        // Reading stops at the first missing number, which relies on the script counting from 0
        // without gaps.
        for (int i = 0; QFile::exists(bin.filePath(QStringLiteral("arg%1").arg(i))); ++i) {
            args.push_back(fileText(bin.filePath(QStringLiteral("arg%1").arg(i))));
        }
        return args;
    }

    QTemporaryDir bin;
    test::ScopedEnvironment environment;
    base::FakeClock clock;
    std::vector<std::string> logs;
    // Declared last, so it is destroyed before the vector that its callback writes to.
    WindowsVpnDiagnostics diagnostics{clock, [this](const std::string& line) { logs.push_back(line); }};
};

TEST_F(FakePowerShell, RunsTheCommandWithItsFixedArgumentsAndLogsTheResult) {
    // Backslashes are halved twice, by C++ and by the shell's printf, so four here become the
    // single one in the expected log.
    install("printf 'WFP_STATE_FILE=C:\\\\t\\\\wfp.xml\\nWIREGUARD_FIREWALL_FILTERS:\\n'\nprintf 'netsh warned' >&2\nexit 3\n");
    test::await(diagnostics.logWfpState({"203.0.113.10"}));
    EXPECT_EQ(arguments(), encodedPowerShellArguments(WindowsVpnDiagnostics::buildCommand({"203.0.113.10"})));
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "[WindowsVpnDiagnostics] === after vpn start failed wfp state ===",
                        "[WindowsVpnDiagnostics] wfp state exit=3",
                        "[WindowsVpnDiagnostics] wfp state stdout:\nWFP_STATE_FILE=C:\\t\\wfp.xml\n"
                        "WIREGUARD_FIREWALL_FILTERS:\n",
                        "[WindowsVpnDiagnostics] wfp state stderr:\nnetsh warned",
                    }));
}

TEST_F(FakePowerShell, BlankOutputsWriteOnlyTheExitLine) {
    install("printf ' \\n' >&2\nexit 0\n");
    test::await(diagnostics.logWfpState({}));
    EXPECT_EQ(logs, (std::vector<std::string>{"[WindowsVpnDiagnostics] === after vpn start failed wfp state ===",
                                              "[WindowsVpnDiagnostics] wfp state exit=0"}));
}

TEST_F(FakePowerShell, AHungDumpIsEndedAfter20SecondsWithExitMinusOne) {
    // With exec the sleep takes over the shell's process, so ending that process leaves no child
    // behind holding the output pipes.
    install("exec sleep 600\n");
    auto dump = diagnostics.logWfpState({"203.0.113.10"});
    // One step short of the limit: 19999 must leave the dump running, and 1 more makes 20000.
    clock.advance(base::Duration(19999));
    EXPECT_FALSE(dump.isCompleted());
    clock.advance(base::Duration(1));
    test::await(dump);
    EXPECT_EQ(logs.back(), "[WindowsVpnDiagnostics] wfp state exit=-1");
}

TEST_F(FakePowerShell, AMissingProgramFailsWithItsStartErrorNumber) {
    ASSERT_TRUE(bin.isValid());
    environment.set("PATH", bin.path().toUtf8());  // no powershell anywhere
    auto dump = diagnostics.logWfpState({"203.0.113.10"});
    ASSERT_TRUE(test::runUntilComplete(dump));
    try {
        dump.result();
        ADD_FAILURE() << "the dump did not fail";
    } catch (const ProcessException& error) {
        EXPECT_EQ(error.errorCode(), ENOENT);
    }
    // The heading is logged before the program is started, so it is there even when the start
    // fails.
    EXPECT_EQ(logs, std::vector<std::string>{"[WindowsVpnDiagnostics] === after vpn start failed wfp state ==="});
}

}  // namespace
}  // namespace lumvale
