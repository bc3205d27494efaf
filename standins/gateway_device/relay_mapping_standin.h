#pragma once
// The cloud relay's address mapping service on UDP 62000: answers each JSON
// request with the source address and port it saw (or configured ones), as
// one JSON datagram. Scripts make it silent, answer twice, answer with a
// given datagram, or answer from another socket first.
//
// Thread rule: the thread that made it, with an event loop.
#include "base/json.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <optional>
#include <string>
#include <vector>

namespace lumvale::standins {

class RelayMappingStandin : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 62000;

    enum class Script { answer, silent, twice, raw, strangerFirst };

    RelayMappingStandin();
    // Throws std::runtime_error when it cannot bind.
    void listen(const QHostAddress& address, quint16 port = kPort);

    void setScript(Script script, QByteArray raw = {}) {
        _script = script;
        _raw = std::move(raw);
    }
    // Answer this address and port instead of the source seen.
    void setPublicAddress(std::string ip, std::string port) { _public = std::make_pair(std::move(ip), std::move(port)); }

    const std::vector<base::Json>& requests() const { return _requests; }

signals:
    void requestReceived();

private:
    void _read();
    QByteArray _answerFor(const QHostAddress& source, quint16 port, int index) const;

    QUdpSocket _socket;
    QUdpSocket _stranger;
    Script _script = Script::answer;
    QByteArray _raw;
    std::optional<std::pair<std::string, std::string>> _public;
    std::vector<base::Json> _requests;
};

}  // namespace lumvale::standins
