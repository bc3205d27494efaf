// The gateway device's services as a program, for running the client locally:
//   lumvale_gateway_device_standin [--address ADDR]
// The peer's P2P agent on TCP 58080, its "/log" service on TCP 7890, its removal
// port on UDP 59491, and the cloud relay's address mapping on UDP 62000, all on
// ADDR, until stopped.
#include "base/async/clock.h"
#include "standins/gateway_device/device_log_standin.h"
#include "standins/gateway_device/p2p_agent_standin.h"
#include "standins/gateway_device/relay_mapping_standin.h"
#include "standins/gateway_device/removal_port_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption address("address", "Address to listen on.", "address", "127.0.0.1");
    parser.addOption(address);
    parser.process(application);
    const QHostAddress listenAddress(parser.value(address));
    if (listenAddress.isNull()) {
        std::fprintf(stderr, "invalid --address\n");
        return 2;
    }
    try {
        lumvale::standins::P2PAgentStandin agent;
        lumvale::standins::RelayMappingStandin relay;
        lumvale::standins::RemovalPortStandin removal(base::Clock::system());
        lumvale::standins::DeviceLogStandin log;
        agent.listen(listenAddress);
        log.listen(listenAddress, {});
        relay.listen(listenAddress);
        removal.listen(listenAddress);
        std::printf("gateway device stand-in on %s: P2P agent TCP %u, log TCP %u, removal UDP %u, relay mapping UDP %u\n",
                    qPrintable(listenAddress.toString()), lumvale::standins::P2PAgentStandin::kPort,
                    lumvale::standins::DeviceLogStandin::kPort,
                    lumvale::standins::RemovalPortStandin::kPort, lumvale::standins::RelayMappingStandin::kPort);
        std::fflush(stdout);
        return application.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
