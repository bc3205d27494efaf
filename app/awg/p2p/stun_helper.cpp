/*
 * Asks the relay which public address and port it sees for this host. The relay name is resolved
 * to its first IPv4 address, one request goes out on a connected UDP socket, and the reply, a
 * socket error, the time limit or the worker's stop completes the wait. The public function wraps
 * this exchange to log a failure before passing it on.
 */
#include "app/awg/p2p/stun_helper.h"

#include "app/awg/p2p/p2p_wait.h"
#include "app/awg/p2p/p2p_worker_error_diagnostic.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/ip_address.h"
#include "base/async/combinators.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <memory>

namespace lumvale {
namespace {

base::Future<StunResponse> exchange(StunExchange ex, std::string relayHost, std::string publicKey, std::string relayPort) {
    const std::string request = StunRequest{std::move(publicKey), std::move(relayPort)}.toJson().dump();
    // The lookup is not covered by the read limit, which starts later; only its own end or the
    // worker's stop finishes this wait.
    const std::vector<std::string> addresses = co_await unlessStopping(ex.resolver.lookup(relayHost), ex.stopping);
    // The socket is IPv4: only an IPv4 address of the relay can be reached.
    std::optional<IpAddress> relay;
    for (const auto& text : addresses) {
        if (auto a = IpAddress::parse(text); a && a->isIpv4()) {
            relay = a;
            break;
        }
    }
    if (!relay) throw SocketException("No address found");

    auto socket = std::make_unique<QUdpSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    // Port 0 lets the system choose a free local port.
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) throw SocketException(socket->errorString().toStdString());
    // Connected: the system drops datagrams from any other address and port,
    // so nobody but the relay can plant a public address.
    socket->connectToHost(QString::fromStdString(relay->toString()), kStunRelayPort);
    base::Completer<StunResponse> reply;
    QUdpSocket* s = socket.get();
    QObject::connect(s, &QUdpSocket::readyRead, [s, reply]() mutable {
        while (s->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = s->receiveDatagram();
            // The first datagram decides, even when it fails to decode. Later ones are still read,
            // so that the queue empties, but are dropped.
            if (reply.isCompleted()) continue;
            try {
                const QByteArray& data = datagram.data();
                reply.complete(StunResponse::decode(std::string_view(data.constData(), static_cast<std::size_t>(data.size()))));
            } catch (...) {
                reply.completeError(std::current_exception());
            }
        }
    });
    QObject::connect(s, &QUdpSocket::errorOccurred, [s, reply]() mutable {
        if (!reply.isCompleted()) reply.completeError(SocketException(s->errorString().toStdString()));
    });
    // The handlers and the limit are in place before the request is written, so an early reply or
    // error finds them ready.
    base::Timer limit = ex.clock.oneShot(kStunReadLimit, [reply]() mutable {
        if (!reply.isCompleted()) reply.completeError(base::TimeoutException(kStunReadLimit, "Read timed out"));
    });
    if (s->write(request.data(), static_cast<qint64>(request.size())) != static_cast<qint64>(request.size())) {
        throw SocketException(s->errorString().toStdString());
    }
    // Holds the failure until the timer, the handlers and the socket are cleaned up, so that
    // success and failure share one path.
    std::exception_ptr failure;
    StunResponse response;
    try {
        response = co_await unlessStopping(reply.future(), ex.stopping);
    } catch (...) {
        failure = std::current_exception();
    }
    limit.cancel();
    // The handlers hold a raw pointer to the socket; they are removed before it closes, so nothing
    // runs during the teardown.
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    s->close();
    if (failure) std::rethrow_exception(failure);
    co_return response;
}

}  // namespace

base::Future<StunResponse> getPublicIPAndPort(StunExchange ex, std::string relayHost, std::string publicKey,
                                              std::string relayPort) {
    // Copied first, because ex is moved into the exchange and the log is still needed after it
    // fails.
    const P2PModuleLog log = ex.log;
    std::exception_ptr failure;
    try {
        co_return co_await exchange(std::move(ex), std::move(relayHost), std::move(publicKey), std::move(relayPort));
    } catch (...) {
        failure = std::current_exception();
    }
    log("StunHelper: error: " + p2pErrorText(failure), "stun_helper");
    std::rethrow_exception(failure);
}

}  // namespace lumvale
