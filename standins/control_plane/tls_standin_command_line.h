#pragma once
// The command line every HTTPS stand-in program shares: where to write its test
// certificate authority's certificate (which the client must trust), the host name of
// its server certificate, and the address and port to listen on.
//
// Thread rule: the program's main thread, before its event loop runs.
#include "standins/control_plane/test_pki.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHostAddress>
#include <QString>

class TlsStandinCommandLine {
public:
    // Adds --ca-out, --host, --address and --port to `parser`, beside the program's own.
    explicit TlsStandinCommandLine(QCommandLineParser& parser);

    // After the parser processed the arguments: reads the four values; false, with a
    // message on stderr, when --ca-out is missing or the address or port is unusable.
    bool read(const QCommandLineParser& parser);
    // Writes the authority's certificate (PEM) to --ca-out; false, with a message, when it cannot.
    bool writeCertificate(const TestCertificateAuthority& authority) const;

    QString host;
    QHostAddress address;
    quint16 port = 0;

private:
    QCommandLineOption _caOut;
    QCommandLineOption _host;
    QCommandLineOption _address;
    QCommandLineOption _port;
    QString _caOutPath;
};
