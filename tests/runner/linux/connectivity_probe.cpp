// Run inside a private network namespace (unshare -rn): makes a veth pair,
// then takes one end up, down and up again, one step per reported change,
// and prints each change's kinds on a line. Exits 0 after three changes, 1
// when the changes stop coming.
#include "plugins/connectivity/linux_connectivity_plugin.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ip(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    LinuxConnectivityPlugin plugin;
    const std::vector<QStringList> steps{
        {"link", "set", "v0", "down"},
        {"link", "set", "v0", "up"},
    };
    std::size_t changes = 0;
    auto subscription = plugin.onConnectivityChanged().listen([&](const std::vector<std::string>& kinds) {
        std::string line;
        for (const auto& kind : kinds) line += (line.empty() ? "" : ",") + kind;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (changes < steps.size()) {
            ip(steps[changes]);
        } else {
            QCoreApplication::exit(0);
        }
        ++changes;
    });
    if (!ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"}) ||
        !ip({"addr", "add", "10.9.9.1/24", "dev", "v0"}) || !ip({"link", "set", "v1", "up"}) ||
        !ip({"link", "set", "v0", "up"})) {
        std::fprintf(stderr, "could not set up the veth pair\n");
        return 2;
    }
    // A safety limit only: the changes themselves come from the kernel.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    return application.exec();
}
