/*
 * Declares four options on a parser the program shares, then turns their text into checked values.
 * Construct it before the parser processes the arguments and call read() afterwards.
 * writeCertificate() needs a read() that succeeded, because it uses the path kept there.
 */
#include "standins/control_plane/tls_standin_command_line.h"

#include <QFile>

#include <cstdio>

TlsStandinCommandLine::TlsStandinCommandLine(QCommandLineParser& parser)
    : _caOut("ca-out", "Where to write the test CA certificate (PEM).", "file"),
      _host("host", "Host name of the server certificate.", "name", "localhost"),
      _address("address", "Address to listen on.", "address", "127.0.0.1"),
      _port("port", "Port to listen on (0: any).", "port", "0") {
    parser.addOptions({_caOut, _host, _address, _port});
}

bool TlsStandinCommandLine::read(const QCommandLineParser& parser) {
    if (!parser.isSet(_caOut)) {
        std::fprintf(stderr, "--ca-out is required\n");
        return false;
    }
    _caOutPath = parser.value(_caOut);
    host = parser.value(_host);
    bool portOk = false;
    const uint portValue = parser.value(_port).toUInt(&portOk);
    address = QHostAddress(parser.value(_address));
    // portOk is false for text that is no number and for negative numbers. 65536 does parse, so
    // the range check has to stop it before the cast to 16 bits turns it into 0.
    if (!portOk || portValue > 65535 || address.isNull()) {
        std::fprintf(stderr, "invalid --address or --port\n");
        return false;
    }
    port = static_cast<quint16>(portValue);
    return true;
}

bool TlsStandinCommandLine::writeCertificate(const TestCertificateAuthority& authority) const {
    QFile file(_caOutPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(authority.certificatePem()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(_caOutPath));
        return false;
    }
    file.close();
    return true;
}
