// The public-address services' stand-in as a program, for running the client locally:
//   lumvale_public_address_standin --ca-out FILE [--host NAME] [--address ADDR] [--public-address IP]
// It makes a test certificate authority, writes its certificate to FILE (the client
// must trust it), and serves the three what-is-my-IP endpoints on free ports, each
// answering the given public address (203.0.113.7 by default), until it is stopped.
// It prints the three hosts, in probing order, for LUMVALE_PUBLIC_ADDRESS_HOSTS.
#include "standins/public_address/public_address_standin.h"

#include "standins/control_plane/tls_standin_command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    TlsStandinCommandLine options(parser);
    const QCommandLineOption publicAddress(QStringLiteral("public-address"),
                                           QStringLiteral("The address every endpoint reports."),
                                           QStringLiteral("IP"), QStringLiteral("203.0.113.7"));
    parser.addOption(publicAddress);
    parser.process(application);
    if (!options.read(parser)) return 2;
    try {
        TestCertificateAuthority authority;
        if (!options.writeCertificate(authority)) return 1;
        lumvale::standins::PublicAddressStandin standin(authority, parser.value(publicAddress).toStdString(),
                                                        options.host, options.address);
        const auto hosts = standin.hosts();
        std::printf("public address stand-in: %s;%s;%s\n", hosts[0].c_str(), hosts[1].c_str(), hosts[2].c_str());
        std::fflush(stdout);
        return application.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "public address stand-in: %s\n", e.what());
        return 1;
    }
}
