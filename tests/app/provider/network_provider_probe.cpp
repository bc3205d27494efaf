// Run inside a private network namespace (unshare -rn): builds the application's
// objects over in-memory storage and the host's real connectivity facility,
// starts their network provider, then takes one end of a veth pair up and down
// (the kernel here has no dummy links), one step per connectivity line the
// provider logs. Prints each such line with whether the
// provider then counts the host as connected. Exits 0 after three lines, 1 when
// the lines stop coming, 2 when the link cannot be made.
#include "app/provider/application_owner.h"
#include "tests/support/test_tunnel_host.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"
#include "plugins/connectivity/linux_connectivity_plugin.h"
#include "tests/app/storage/storage_fakes.h"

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

constexpr std::string_view kConnectivityLine = "NetworkProvider: connectivity updated: ";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // v0 down at first: a fresh namespace has nothing else that counts as a connection.
    if (!ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"}) ||
        !ip({"addr", "add", "10.9.9.1/24", "dev", "v0"}) || !ip({"link", "set", "v1", "up"})) {
        std::fprintf(stderr, "could not set up the veth pair\n");
        return 2;
    }
    LinuxConnectivityPlugin plugin;
    lumvale::PluginNetworkConnectivity connectivity(plugin);
    const auto storage = storage_test::memoryAppStorage();
    lumvale::HeadlessShell shell;
    lumvale::SystemHostResolver resolver;
    test::TestTunnelHost tunnelHost;
    lumvale::ApplicationObjects objects(*storage, shell.ports(), connectivity, resolver, tunnelHost.host());
    lumvale::NetworkProvider& provider = objects.networkProvider;

    const std::vector<QStringList> steps{
        {"link", "set", "v0", "up"},
        {"link", "set", "v0", "down"},
    };
    std::size_t lines = 0;
    const lumvale::Logan::Sink previous = lumvale::Logan::setSink([&](const lumvale::LoganRecord& record) {
        if (!record.message.starts_with(kConnectivityLine)) return;
        std::printf("%s | isConnected=%s\n", record.message.c_str(), provider.isConnected() ? "true" : "false");
        std::fflush(stdout);
        if (lines < steps.size()) {
            // The next change reaches the provider only through the facility's stream.
            QTimer::singleShot(0, [step = steps[lines]] { ip(step); });
        } else {
            QCoreApplication::exit(0);
        }
        ++lines;
    });
    base::spawn(provider.initialize());
    // A safety limit only: the changes themselves come from the kernel.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
    const int code = application.exec();
    lumvale::Logan::setSink(previous);
    return code;
}
