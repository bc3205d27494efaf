#pragma once
// The far end of a tunnel target: a TCP listener (on a loopback address of its
// own unless given one) whose answer to each connection attempt follows a script. Before each
// attempt (`beforeAttempt`, called by the test's connect hook) it listens when
// the next scripted answer is yes and is closed otherwise, so the attempt is
// really accepted or really refused. Past the script it keeps answering
// `afterScript`.
#include "tests/support/loopback_address.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace test {

class ScriptedTcpPeer {
public:
    explicit ScriptedTcpPeer(quint16 port, std::string address = uniqueLoopbackAddress())
        : _address(std::move(address)), _port(port) {
        // Accepted connections are dropped at once: only the handshake counts.
        QObject::connect(&_listener, &QTcpServer::newConnection, &_listener, [this] {
            while (QTcpSocket* socket = _listener.nextPendingConnection()) socket->deleteLater();
        });
    }

    const std::string& address() const { return _address; }

    void script(std::vector<bool> answers, bool afterScript) {
        _answers.assign(answers.begin(), answers.end());
        _afterScript = afterScript;
    }

    void beforeAttempt() {
        bool accept = _afterScript;
        if (!_answers.empty()) {
            accept = _answers.front();
            _answers.pop_front();
        }
        ++_attempts;
        if (accept && !_listener.isListening()) {
            EXPECT_TRUE(_listener.listen(QHostAddress(QString::fromStdString(_address)), _port))
                << _listener.errorString().toStdString();
        } else if (!accept) {
            _listener.close();
        }
    }

    int attempts() const { return _attempts; }

private:
    const std::string _address;
    quint16 _port;
    QTcpServer _listener;
    std::deque<bool> _answers;
    bool _afterScript = true;
    int _attempts = 0;
};

}  // namespace test
