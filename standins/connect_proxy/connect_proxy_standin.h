#pragma once
// A forward proxy on loopback: tunnels "CONNECT host:port" requests and passes
// plain requests in absolute form on to their origin. Records every target.
#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include <string>
#include <vector>

class ConnectProxyStandin : public QObject {
    Q_OBJECT
public:
    ConnectProxyStandin();
    ~ConnectProxyStandin() override;

    // Listens on 127.0.0.1 at a free port; returns it. Throws when it cannot.
    quint16 listen();
    // "CONNECT host:port" or "GET http://host:port/..." first lines, in order.
    const std::vector<std::string>& requestLines() const { return _requestLines; }

private:
    void accept(QTcpSocket* client);

    QTcpServer _server;
    std::vector<std::string> _requestLines;
};
