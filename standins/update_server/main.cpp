// The update host's stand-in as a program, for running the client locally:
//   lumvale_update_server_standin --ca-out FILE [--host NAME] [--address ADDR] [--port N]
// It makes a test certificate authority, writes its certificate to FILE (the
// client must trust it) and serves, on both manifest paths, a manifest whose one
// release has build "0", which is newer than no running build: the client is told
// that it is up to date. It serves HTTPS until it is stopped.
#include "standins/update_server/update_server_standin.h"

#include "standins/control_plane/tls_standin_command_line.h"

#include "base/json.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    TlsStandinCommandLine options(parser);
    parser.process(application);
    if (!options.read(parser)) return 2;
    try {
        TestCertificateAuthority authority;
        if (!options.writeCertificate(authority)) return 1;
        UpdateServerStandin standin(authority, {options.host});
        const base::Json release = {{"version", "1.0.0"},   {"build", "0"},       {"force_update", false},
                                    {"description", nullptr}, {"buildVal", nullptr}, {"description_cn", nullptr},
                                    {"description_en", nullptr}};
        const base::Json manifest = {{"windows", {{"url", nullptr}, {"historyVersion", {release}}}}};
        UpdateServerReply reply;
        reply.body = QByteArray::fromStdString(manifest.dump());
        standin.serve("/app/Lumvale/app_version.json", reply);
        standin.serve("/app/Lumvale/app_version_test.json", reply);
        const quint16 bound = standin.listen(options.address, options.port);
        std::printf("update server stand-in: https://%s:%u (listening on %s)\n", qPrintable(options.host),
                    unsigned(bound), qPrintable(options.address.toString()));
        std::fflush(stdout);
        return application.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update server stand-in: %s\n", e.what());
        return 1;
    }
}
