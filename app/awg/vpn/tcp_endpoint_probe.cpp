#include "app/awg/vpn/tcp_endpoint_probe.h"

#include "app/utils/ip_address.h"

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

base::Future<bool> probeTcpPort(const std::string& host, int port, base::Duration limit, base::Clock& clock) {
    if (host.empty()) return base::Future<bool>::value(false);
    return probeAll({{QString::fromStdString(host), port}}, limit, clock);
}

}  // namespace lumvale
