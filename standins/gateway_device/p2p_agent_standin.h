#pragma once
// The peer's P2P agent on TCP 58080, as the gateway device would run it: it
// reads back-to-back compact JSON requests (no line feeds between them),
// records each, and answers per "api" with a JSON object and a line feed.
// Scripts make it misbehave the ways a real peer could.
//
// Thread rule: the thread that made it, with an event loop. Not a product
// component: no limits beyond what the tests need.
#include "base/json.h"
#include "base/text/json_object_scanner.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumvale::standins {

class P2PAgentStandin : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 58080;

    // How the agent answers one "api".
    struct Script {
        enum class Kind {
            reply,       // the ack object and a line feed
            silence,     // nothing
            held,        // the reply waits for releaseHeld()
            raw,         // `chunks` as they are, each written on its own a moment apart
            flood,       // text without a line feed until the client hangs up
            close,       // closes the connection
        };
        Kind kind = Kind::reply;
        std::vector<QByteArray> chunks;
    };

    P2PAgentStandin();
    ~P2PAgentStandin() override;

    // Listens on `address`:`port`. Throws std::runtime_error when it cannot.
    void listen(const QHostAddress& address, quint16 port = kPort);
    // Listens with a full accept queue: connection attempts neither succeed nor fail.
    void listenStalled(const QHostAddress& address, quint16 port = kPort);
    bool stalled() const { return _filler.state() == QAbstractSocket::ConnectedState; }
    // Accepts connections but never reads from them.
    void setAcceptNeverRead(bool on) { _neverRead = on; }
    // Stops listening: later connections are refused.
    void refuse() { _server.close(); }
    // Hangs up every open connection, as an agent that restarts does.
    void dropConnections();

    void script(const std::string& api, Script script) { _scripts[api] = std::move(script); }
    // The fields after "api" of the "/get/network" reply (any JSON values).
    void setNetworkReply(base::Json fields) { _networkReply = std::move(fields); }
    // The "peerStatus" of its "/request/ping" replies: whether the peer saw
    // the handshake (true unless told otherwise; any JSON value).
    void setPeerStatus(base::Json value) {
        _peerStatus = [value = std::move(value)] { return value; };
    }
    // As setPeerStatus, asked at each reply: a peer that looks at its engine.
    void setPeerStatusSource(std::function<base::Json()> source) { _peerStatus = std::move(source); }
    // The ack object the agent sends for `api` when not scripted otherwise.
    base::Json ackFor(const std::string& api) const;
    // Sends the replies that scripts held back.
    void releaseHeld();

    const std::vector<base::Json>& requests() const { return _requests; }
    int connections() const { return _connections; }
    int openConnections() const;

signals:
    void requestReceived();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        base::JsonObjectScanner scanner;
    };

    void _accept();
    void _read(Connection& connection);
    void _answer(QTcpSocket* socket, const base::Json& request);
    void _writeChunks(QPointer<QTcpSocket> socket, std::vector<QByteArray> chunks);
    void _flood(QPointer<QTcpSocket> socket);

    QTcpServer _server;
    QTcpSocket _filler;
    bool _neverRead = false;
    std::map<std::string, Script> _scripts;
    base::Json _networkReply;
    std::function<base::Json()> _peerStatus = [] { return base::Json(true); };
    std::vector<base::Json> _requests;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> _held;
    std::vector<std::unique_ptr<Connection>> _open;
    int _connections = 0;
};

}  // namespace lumvale::standins
