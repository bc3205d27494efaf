// The data plane as a program, for running the client locally over a real tunnel:
//   lumvale_data_plane_standin --check
//   lumvale_data_plane_standin --peer-out FILE [--made-record RECORD]
// --check prints why this machine cannot run the data plane and exits 1, or
// exits 0 when it can. Otherwise it makes a run's three namespaces (client,
// relay, device), the gateway device's real peer with its services on its
// tunnel address (the "/log" service with "/upload" on TCP 7890, the P2P
// agent on TCP 58080, offering its direct path) and the cloud relay in front
// of it (its forwarder and its address mapping on UDP 62000), writes the far
// end the control-plane stand-in's network needs to FILE (readable by its
// owner only), prints "client namespace: NAME" (where the client and the other
// stand-ins are started, with `ip netns exec`) and runs until SIGTERM or
// SIGINT. Then it ends the device's engines, whatever still runs in its
// namespaces (a client's engine left by a killed client), and removes the
// namespaces and sockets. With --made-record, RECORD lists, before any of it
// is made, every path the run makes on the machine (see DataPlaneRun), so
// that what a killed data plane left can be named.
#include "standins/data_plane/data_plane_device_side.h"
#include "standins/data_plane/data_plane_network.h"
#include "standins/gateway_device/device_log_standin.h"
#include "standins/gateway_device/p2p_agent_standin.h"
#include "standins/gateway_device/relay_mapping_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // The ending signals are taken by sigwait below, in every thread blocked
    // from here on; a starter that ignored them (a script's background job)
    // does not keep them from this program.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption check("check", "Print why this machine cannot run the data plane (exit 1), if it cannot.");
    const QCommandLineOption peerOut("peer-out", "Where to write the far end of the control plane's network.", "file");
    const QCommandLineOption madeRecord("made-record", "Where to list what the run makes, before it makes it.", "file");
    parser.addOptions({check, peerOut, madeRecord});
    parser.process(application);

    using namespace lumvale::standin;
    if (const auto missing = dataPlaneUnavailable()) {
        std::printf("%s\n", missing->c_str());
        return 1;
    }
    if (parser.isSet(check)) return 0;
    if (!parser.isSet(peerOut)) {
        std::fprintf(stderr, "--peer-out is required\n");
        return 2;
    }

    DataPlaneDeviceSide side;
    int status = 0;
    try {
        side.setUp(parser.value(madeRecord).toStdString());
        writeDataPlanePeer(parser.value(peerOut).toStdString(), side.peer());
        std::printf("data plane stand-in: device namespace %s, its tunnel address %s (log TCP %u, P2P agent TCP %u), "
                    "its direct path %s; relay namespace %s, the cloud path %s, relay mapping UDP %u\n",
                    side.run->device().name().c_str(), DevicePeer::kTunnelAddress,
                    lumvale::standins::DeviceLogStandin::kPort, lumvale::standins::P2PAgentStandin::kPort,
                    side.device->directEndpoint().c_str(), side.run->relay().name().c_str(),
                    side.relay->endpoint().c_str(), lumvale::standins::RelayMappingStandin::kPort);
        std::printf("client namespace: %s\n", side.run->client().name().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&ending, &signal);
        side.relay.reset();
        side.device.reset();
        side.run->endLeftovers();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data plane stand-in: %s\n", e.what());
        status = 1;
    }
    side.tearDown();
    return status;
}
