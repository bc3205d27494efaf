// The control-plane stand-in as a program, for running the client locally:
//   lumvale_control_plane_standin --ca-out FILE [--host NAME] [--address ADDR] [--port N]
//                                 [--network-name NAME]
// It makes a test certificate authority, writes its certificate to FILE (the
// client must trust it), keeps one network in memory, prints the access code
// that leads to it ("access code: XXXXXXXX"), and serves HTTPS until it is stopped.
#include "standins/control_plane/control_plane_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption caOut("ca-out", "Where to write the test CA certificate (PEM).", "file");
    const QCommandLineOption host("host", "Host name of the server certificate.", "name", "localhost");
    const QCommandLineOption address("address", "Address to listen on.", "address", "127.0.0.1");
    const QCommandLineOption port("port", "Port to listen on (0: any).", "port", "0");
    const QCommandLineOption networkName("network-name", "Name of the network the access code joins.", "name",
                                         "Lumvale demo network");
    parser.addOptions({caOut, host, address, port, networkName});
    parser.process(application);
    if (!parser.isSet(caOut)) {
        std::fprintf(stderr, "--ca-out is required\n");
        return 2;
    }
    bool portOk = false;
    const uint portValue = parser.value(port).toUInt(&portOk);
    const QHostAddress listenAddress(parser.value(address));
    if (!portOk || portValue > 65535 || listenAddress.isNull()) {
        std::fprintf(stderr, "invalid --address or --port\n");
        return 2;
    }
    try {
        TestCertificateAuthority authority;
        QFile file(parser.value(caOut));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(authority.certificatePem()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value(caOut)));
            return 1;
        }
        file.close();
        ControlPlaneStandin standin(authority, {.hostNames = {parser.value(host)}});
        const quint16 bound = standin.listen(listenAddress, static_cast<quint16>(portValue));
        const std::string accessCode =
            standin.plane().addNetwork({.networkId = "net-1", .networkName = parser.value(networkName).toStdString()});
        std::printf("control plane stand-in: https://%s:%u (listening on %s)\n", qPrintable(parser.value(host)),
                    unsigned(bound), qPrintable(listenAddress.toString()));
        std::printf("access code: %s\n", accessCode.c_str());
        std::fflush(stdout);
        return application.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "control plane stand-in: %s\n", e.what());
        return 1;
    }
}
