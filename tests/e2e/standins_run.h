#pragma once
// The local stand-ins as scripts/run.sh starts them (scripts/standins.sh), for one test:
// started on demand, ended with this object.
//
// The gateway device's stand-in gets a loopback address of its own, so runs side by side
// never share its fixed ports.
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
    ~StandinsRun() {
        if (_script.state() == QProcess::NotRunning) return;
        _script.terminate();  // the script ends its stand-ins with it
        runUntil([&] { return _script.state() == QProcess::NotRunning; });
    }
    StandinsRun(const StandinsRun&) = delete;
    StandinsRun& operator=(const StandinsRun&) = delete;

    // Starts the stand-ins and returns the deployment file they wrote, once they are ready;
    // fails the test when they do not get ready.
    QString start() {
        _script.setProcessChannelMode(QProcess::MergedChannels);
        _script.start(QStringLiteral("bash"), {test::sourcePath(QStringLiteral("scripts/standins.sh")),
                                               test::buildDir(), _folder.path(),
                                               QString::fromStdString(uniqueLoopbackAddress())});
        EXPECT_TRUE(runUntil([&] {
            _output += _script.readAll();
            return _output.contains("stand-ins ready\n") || _script.state() == QProcess::NotRunning;
        }));
        EXPECT_TRUE(_output.contains("stand-ins ready\n")) << _output.toStdString();
        return deploymentFile();
    }

    QString folder() const { return _folder.path(); }
    QString deploymentFile() const { return _folder.path() + QStringLiteral("/deployment.json"); }

private:
    QTemporaryDir _folder;
    QProcess _script;
    QByteArray _output;
};

}  // namespace test
