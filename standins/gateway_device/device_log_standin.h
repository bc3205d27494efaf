#pragma once
// The gateway device's HTTP services on TCP 7890: one accept loop per address
// that dispatches on the request line. "/log" is scriptable per address: the
// status, extra header fields (a content-disposition name, a redirect's
// location), the size of the body (a fixed pattern of bytes, streamed, never
// held whole) and a stall (the header and half of the body, then silence with
// the connection kept open). A POST to "/upload" goes to the speed-test
// receiver with the address's upload script. Records every request line per
// address, and of uploads the raw head and the body bytes counted.
//
// Thread rule: the thread that made it, with an event loop. Not a product
// component: no limits beyond what the tests need.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "standins/gateway_device/upload_receiver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace lumvale::standins {

class DeviceLogStandin : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 7890;

    struct Script {
        int status = 200;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        std::int64_t bodySize = 4096;
        bool stall = false;
    };

    // The byte at `offset` of every body this stand-in sends.
    static char bodyByte(std::int64_t offset) { return static_cast<char>('a' + offset % 26); }

    DeviceLogStandin();
    ~DeviceLogStandin() override;

    // Serves `script` on `address`:`port`. Throws std::runtime_error when it cannot listen.
    void listen(const QHostAddress& address, Script script, quint16 port = kPort);
    // The request lines ("GET /log HTTP/1.1") received on `address`, in order.
    std::vector<QByteArray> requests(const QHostAddress& address) const;
    // The header block of the last request on `address`.
    QByteArray lastRequestHead(const QHostAddress& address) const;
    // The "/upload" script of `address` (one answering after its window by default).
    void setUploadScript(const QHostAddress& address, UploadScript script);
    // The raw heads (with their closing empty line) of the uploads received on `address`.
    std::vector<QByteArray> uploadHeads(const QHostAddress& address) const;
    // The body bytes the last upload on `address` delivered before its answer (or so far).
    std::int64_t uploadedBytes(const QHostAddress& address) const;
    // Connections still open on any address.
    int openConnections() const;

signals:
    void requestReceived();

private:
    struct Service;
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray head;
        std::int64_t sent = 0;
        std::int64_t toSend = 0;
        bool answering = false;
    };

    void _read(Service& service, Connection& connection);
    void _pump(Service& service, Connection& connection);
    void _receiveUpload(Service& service, Connection& connection, const QByteArray& head);

    std::map<QString, std::unique_ptr<Service>> _services;
};

}  // namespace lumvale::standins
