#pragma once
// The local stand-ins as scripts/run.sh starts them (scripts/standins.sh), for one test:
// started on demand, ended with this object.
//
// The gateway device's stand-in gets a loopback address of its own, so runs side by side
// never share its fixed ports; over the data plane each run has namespaces of its own.
//
// Thread rule: the test's thread.
#include "tests/support/loopback_address.h"
#include "tests/support/run_loop.h"
#include "tests/support/source_paths.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test {

class StandinsRun {
public:
    StandinsRun() = default;
    ~StandinsRun() { end(); }
    StandinsRun(const StandinsRun&) = delete;
    StandinsRun& operator=(const StandinsRun&) = delete;

    // Starts the stand-ins, with the script's `options` (as "--two-step"), and returns the
    // deployment file they wrote, once they are ready; fails the test when they do not get ready.
    QString start(const QStringList& options = {}) {
        return launch(QStringList{QString::fromStdString(uniqueLoopbackAddress())} + options);
    }
    // As start, over the data plane (its client namespace: printed("client namespace: ")).
    QString startOnDataPlane() { return launch({QStringLiteral("--data-plane")}); }

    // Ends the stand-ins (the script ends them with it) and waits for them.
    void end() {
        if (_script.state() == QProcess::NotRunning) return;
        _script.terminate();
        runUntil([&] { return _script.state() == QProcess::NotRunning; });
    }

    // The rest of the first line the stand-ins printed that starts with `prefix`, or "".
    QString printed(const QString& prefix) const {
        for (const QByteArray& line : _output.split('\n')) {
            if (line.startsWith(prefix.toUtf8())) return QString::fromUtf8(line.mid(prefix.toUtf8().size()));
        }
        return {};
    }

    QString folder() const { return _folder.path(); }
    QString deploymentFile() const { return _folder.path() + QStringLiteral("/deployment.json"); }

private:
    QString launch(const QStringList& arguments) {
        _script.setProcessChannelMode(QProcess::MergedChannels);
        _script.start(QStringLiteral("bash"), QStringList{test::sourcePath(QStringLiteral("scripts/standins.sh")),
                                                          test::buildDir(), _folder.path()} +
                                                  arguments);
        EXPECT_TRUE(runUntil([&] {
            _output += _script.readAll();
            return _output.contains("stand-ins ready\n") || _script.state() == QProcess::NotRunning;
        }));
        EXPECT_TRUE(_output.contains("stand-ins ready\n")) << _output.toStdString();
        return deploymentFile();
    }

    QTemporaryDir _folder;
    QProcess _script;
    QByteArray _output;
};

}  // namespace test
