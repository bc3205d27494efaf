#pragma once
// The real `lumvale` as a separate process, offscreen, in a fresh home of its own, and
// what it leaves there.
//
// Thread rule: the test's thread.
#include "tests/support/run_loop.h"
#include "tests/support/built_programs.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <string>

namespace test {

class ClientProcess {
public:
    static constexpr std::chrono::milliseconds kLimit{60000};

    ClientProcess() {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    }
    ~ClientProcess() { end(); }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    void start(QProcess& process) {
        process.setProcessEnvironment(environment);
        process.start(test::hostProgram(), {});
    }
    void start() { start(process); }

    // Kills `process` if it still runs.
    static void end(QProcess& process) {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        runUntil([&] { return process.state() == QProcess::NotRunning; });
    }
    void end() { end(process); }

    QString dataFolder() const { return home.path() + QStringLiteral("/share/lumvale"); }
    // The application's log as the writer left it so far ("" before it exists).
    QByteArray log() const {
        QFile file(dataFolder() + QStringLiteral("/logs/Lumvale_win_log.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What to print when the client did not get where it should: whether it still runs,
    // what it printed and its log.
    std::string report() {
        const QByteArray state = process.state() == QProcess::NotRunning
                                     ? "ended with " + QByteArray::number(process.exitCode())
                                     : QByteArray("still running");
        return ("client " + state + "\n" + process.readAllStandardError() + process.readAllStandardOutput() + "\nlog:\n" + log())
            .toStdString();
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;
};

}  // namespace test
