// The update host's stand-in as a program, for running the client locally:
//   lumvale_update_server_standin --ca-out FILE [--host NAME] [--address ADDR] [--port N]
// It makes a test certificate authority, writes its certificate to FILE (the
// client must trust it) and serves, on both manifest paths, a manifest whose one
// release has build "0", which is newer than no running build: the client is told
// that it is up to date. It serves HTTPS until it is stopped.
#include "standins/update_server/update_server_standin.h"

#include "base/json.h"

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
    parser.addOptions({caOut, host, address, port});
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
        UpdateServerStandin standin(authority, {parser.value(host)});
        const base::Json release = {{"version", "1.0.0"},   {"build", "0"},       {"force_update", false},
                                    {"description", nullptr}, {"buildVal", nullptr}, {"description_cn", nullptr},
                                    {"description_en", nullptr}};
        const base::Json manifest = {{"windows", {{"url", nullptr}, {"historyVersion", {release}}}}};
        UpdateServerReply reply;
        reply.body = QByteArray::fromStdString(manifest.dump());
        standin.serve("/app/Lumvale/app_version.json", reply);
        standin.serve("/app/Lumvale/app_version_test.json", reply);
        const quint16 bound = standin.listen(listenAddress, static_cast<quint16>(portValue));
        std::printf("update server stand-in: https://%s:%u (listening on %s)\n", qPrintable(parser.value(host)),
                    unsigned(bound), qPrintable(listenAddress.toString()));
        std::fflush(stdout);
        return application.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update server stand-in: %s\n", e.what());
        return 1;
    }
}
