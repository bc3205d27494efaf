// Run inside a private network namespace (unshare -rn): follows the host's real
// connectivity facility with the connectivity controller on a fake clock, takes
// a link down and prints what the controller publishes before and when the
// offline confirmation is due. Its link is one end of a veth pair, as a
// namespace's cable to the outside: the facility tells it from the kernel's
// link list, although the sysfs view this process inherited does not show
// the namespace's links. Exits 0 when done, 1 when the change does not come,
// 2 when the link cannot be made.
#include "app/controller/device_connectivity_controller.h"
#include "app/network/plugin_network_connectivity.h"
#include "base/async/fake_clock.h"
#include "plugins/connectivity/linux_connectivity_plugin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

bool ip(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs the event loop until `done` holds; false after a safety limit of real time.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void print(const char* what, bool offline) {
    std::printf("%s: isOffline=%s\n", what, offline ? "true" : "false");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (!ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"}) ||
        !ip({"addr", "add", "10.9.9.1/24", "dev", "v0"}) || !ip({"link", "set", "v1", "up"}) ||
        !ip({"link", "set", "v0", "up"})) {
        std::fprintf(stderr, "could not set up the veth pair\n");
        return 2;
    }
    LinuxConnectivityPlugin plugin;
    // The kernel reports a link as running a moment after it was set up; until
    // then the controller's first check would wait for a re-check on the fake clock.
    if (!runUntil([&] {
            const base::Future<std::vector<std::string>> kinds = plugin.checkConnectivity();
            return kinds.isCompleted() && kinds.result() != std::vector<std::string>{"none"};
        })) {
        return 1;
    }
    lumvale::PluginNetworkConnectivity connectivity(plugin);
    lumvale::PhysicalNetworkStatus physical;
    base::FakeClock clock;
    lumvale::DeviceConnectivityController controller(connectivity, physical, clock);
    controller.onInit();
    const base::Future<bool> online = controller.refreshConnectivity();
    if (!runUntil([&] { return online.isCompleted(); })) return 1;
    std::printf("online: %s\n", online.result() ? "true" : "false");

    // The change reaches the controller only through the facility's stream.
    if (!ip({"link", "set", "v0", "down"})) return 2;
    if (!runUntil([&] { return clock.pendingTimers() > 0; })) {
        std::fprintf(stderr, "no change was published; the facility reports now:");
        for (const std::string& kind : plugin.checkConnectivity().result()) std::fprintf(stderr, " %s", kind.c_str());
        std::fprintf(stderr, "\n");
        return 1;
    }
    print("link down", controller.isOffline());
    clock.advance(base::Duration(799));
    print("799 ms later", controller.isOffline());
    clock.advance(base::Duration(1));
    if (!runUntil([&] { return controller.isOffline(); })) return 1;
    print("800 ms later", controller.isOffline());
    return 0;
}
