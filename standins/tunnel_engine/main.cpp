// The tunnel-engine stand-in as a program, for tests that need the engine in
// another process:
//   lumvale_tunnel_engine_standin --grpc-port P [--config FILE] [--protocol 1] [--reconnect-ms N]
// It builds its device from the tunnel configuration FILE (none: no peers),
// connects to the application's gRPC server on 127.0.0.1:P as the engine,
// prints "engine started" and serves until its standard input ends.
#include "standins/tunnel_engine/engine_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption grpcPort("grpc-port", "Port of the application's gRPC server.", "port");
    const QCommandLineOption config("config", "Tunnel configuration text the device starts from.", "file");
    const QCommandLineOption protocol("protocol", "Peer-event protocol to report (1 or 2).", "version", "2");
    const QCommandLineOption reconnect("reconnect-ms", "Connect again this long after the stream ended.", "ms");
    parser.addOptions({grpcPort, config, protocol, reconnect});
    parser.process(application);

    bool portOk = false;
    const uint port = parser.value(grpcPort).toUInt(&portOk);
    const QString protocolText = parser.value(protocol);
    if (!portOk || port < 1 || port > 65535 || (protocolText != "1" && protocolText != "2")) {
        std::fprintf(stderr, "--grpc-port must be 1-65535 and --protocol 1 or 2\n");
        return 2;
    }
    lumvale::standin::EngineProfile profile =
        protocolText == "1" ? lumvale::standin::EngineProfile::protocolOne() : lumvale::standin::EngineProfile{};
    if (parser.isSet(reconnect)) {
        bool ok = false;
        const uint delay = parser.value(reconnect).toUInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "invalid --reconnect-ms\n");
            return 2;
        }
        profile.reconnectDelay = std::chrono::milliseconds(delay);
    }
    std::string configText;
    if (parser.isSet(config)) {
        QFile file(parser.value(config));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(parser.value(config)));
            return 2;
        }
        configText = file.readAll().toStdString();
    }

    lumvale::standin::EngineStandin engine(profile);
    engine.engineStart(configText, static_cast<std::int32_t>(port));
    std::printf("engine started\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    engine.engineStop();
    return 0;
}
