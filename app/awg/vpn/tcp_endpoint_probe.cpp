#include "app/awg/vpn/tcp_endpoint_probe.h"

#include "app/utils/ip_address.h"
#include "base/async/combinators.h"

#include <QTcpSocket>

#include <algorithm>
#include <memory>

namespace lumvale {
namespace {

// The attempts of one probe. The sockets' handlers keep it alive until it is
// settled; settling releases every socket and the timer.
struct ProbeState {
    base::Completer<bool> answer;
    base::Timer limit;
    std::vector<QTcpSocket*> pending;

    void settle(bool reachable) {
        if (answer.isCompleted()) return;
        answer.complete(reachable);
        limit.cancel();
        for (QTcpSocket* socket : std::exchange(pending, {})) release(socket);
    }

    void finished(QTcpSocket* socket, bool connected) {
        const auto found = std::find(pending.begin(), pending.end(), socket);
        if (found == pending.end()) return;
        pending.erase(found);
        if (connected) {
            settle(true);
        } else if (pending.empty()) {
            settle(false);
        }
        release(socket);
    }

    static void release(QTcpSocket* socket) {
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
};

// One connection that reports why it failed. The socket's handlers keep it
// alive until it is settled; settling releases the socket and the timer.
struct ConnectAttempt {
    base::Completer<void> answer;
    base::Timer limit;
    QTcpSocket* socket = nullptr;

    void settle(std::exception_ptr error) {
        if (answer.isCompleted()) return;
        limit.cancel();
        if (QTcpSocket* open = std::exchange(socket, nullptr)) ProbeState::release(open);
        if (error) {
            answer.completeError(std::move(error));
        } else {
            answer.complete();
        }
    }
};

std::vector<std::string> distinctIpv4(const std::vector<std::string>& texts) {
    std::vector<std::string> addresses;
    for (const std::string& text : texts) {
        const std::optional<IpAddress> address = IpAddress::parse(text);
        if (!address || !address->isIpv4()) continue;
        const std::string canonical = address->toString();
        if (std::find(addresses.begin(), addresses.end(), canonical) == addresses.end()) addresses.push_back(canonical);
    }
    return addresses;
}

// Connects to every target at once; the first success answers true, all
// failures or the limit false.
base::Future<bool> probeAll(const std::vector<std::pair<QString, int>>& targets, base::Duration limit,
                            base::Clock& clock) {
    auto state = std::make_shared<ProbeState>();
    // The timer holds the state weakly: the attempts' handlers keep it alive.
    state->limit = clock.oneShot(limit, [weak = std::weak_ptr<ProbeState>(state)] {
        if (const auto alive = weak.lock()) alive->settle(false);
    });
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto* socket = new QTcpSocket();
        state->pending.push_back(socket);
        QObject::connect(socket, &QTcpSocket::connected, socket, [state, socket] { state->finished(socket, true); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                         [state, socket](QAbstractSocket::SocketError) { state->finished(socket, false); });
    }
    // Connected only after every attempt is in the set, so that an early
    // failure cannot settle the answer while attempts are still to come.
    const std::vector<QTcpSocket*> sockets = state->pending;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        sockets[i]->connectToHost(targets[i].first, static_cast<quint16>(targets[i].second));
    }
    return state->answer.future();
}

}  // namespace

base::Future<bool> probeTcpEndpoints(const std::vector<std::string>& addresses, base::Clock& clock) {
    const std::vector<std::string> candidates = distinctIpv4(addresses);
    if (candidates.empty()) return base::Future<bool>::value(false);
    std::vector<std::pair<QString, int>> targets;
    for (const std::string& address : candidates) targets.emplace_back(QString::fromStdString(address), kTcpProbePort);
    return probeAll(targets, kTcpProbeLimit, clock);
}

base::Future<void> connectTcpPort(const std::string& host, int port, base::Duration limit, base::Clock& clock) {
    if (host.empty()) {
        return base::Future<void>::error(std::make_exception_ptr(TcpConnectException("No host to connect to")));
    }
    auto attempt = std::make_shared<ConnectAttempt>();
    // The timer holds the attempt weakly: the socket's handlers keep it alive.
    attempt->limit = clock.oneShot(limit, [weak = std::weak_ptr<ConnectAttempt>(attempt), limit] {
        if (const auto alive = weak.lock()) alive->settle(std::make_exception_ptr(base::TimeoutException(limit)));
    });
    attempt->socket = new QTcpSocket();
    QTcpSocket* socket = attempt->socket;
    QObject::connect(socket, &QTcpSocket::connected, socket, [attempt] { attempt->settle(nullptr); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [attempt, socket](QAbstractSocket::SocketError) {
        attempt->settle(std::make_exception_ptr(TcpConnectException(socket->errorString().toStdString())));
    });
    socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    return attempt->answer.future();
}

}  // namespace lumvale
