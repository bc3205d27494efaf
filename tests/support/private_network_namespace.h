#pragma once
// Runs a probe program inside a private network namespace (`unshare -rn`), where it
// may add and change links without touching the host's network.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <optional>
#include <string>

namespace test {

struct NamespaceRun {
    // Set when this machine cannot make a private namespace: the test is skipped.
    std::optional<std::string> skipped;
    int exitCode = -1;
    QString output;
    QString errors;
};

// A probe exits 2 when it cannot set up its links; that counts as no namespace.
// `arguments` go to the probe, and `environment` is added to this process's.
inline NamespaceRun runInPrivateNetworkNamespace(const QString& probe, const QStringList& arguments = {},
                                                 const QProcessEnvironment& environment = {}) {
    NamespaceRun run;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        run.skipped = "unshare or ip is not installed";
        return run;
    }
    QProcess process;
    QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    inherited.insert(environment);
    process.setProcessEnvironment(inherited);
    process.start(unshare, QStringList{QStringLiteral("-rn"), probe} + arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    if (run.exitCode == 2 || run.errors.contains(QStringLiteral("unshare failed"))) {
        run.skipped = "no private network namespace here: " + run.errors.toStdString();
    }
    return run;
}

}  // namespace test
