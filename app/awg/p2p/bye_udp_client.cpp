/*
 * Sends a short farewell datagram to a peer over UDP and reports how it went through a mailbox.
 * The worker entry parses the target, then builds a state object that owns both the client and the
 * stop signal the client waits on. The client's start runs the sends, turns an exception into a
 * message, closes the socket and posts the final result; its completion then quits the worker
 * loop. The returned state has to be held until then, since the running coroutine uses the
 * client's members.
 */
#include "app/awg/p2p/bye_udp_client.h"

#include "app/awg/p2p/p2p_wait.h"
#include "app/awg/p2p/p2p_worker_error_diagnostic.h"
#include "app/utils/io_exceptions.h"
#include "base/async/combinators.h"

#include <QHostAddress>
#include <QNetworkProxy>

#include <cstring>

namespace lumvale {

ByeUdpClient::ByeUdpClient(IpAddress server, int port, std::shared_ptr<LoganMailbox> replyPort, base::Clock& clock,
                           base::Future<void> stopping)
    : _server(server), _port(port), _replyPort(std::move(replyPort)), _clock(clock), _stopping(std::move(stopping)) {}

void ByeUdpClient::printAction(const std::string& line) const {
    _replyPort->send({base::Json{{"tag", "printLogToLocation"},
                                 {"data", {{"module", "bye_udp_client"}, {"message", line}, {"persist", true}}}},
                      nullptr});
}

base::Future<void> ByeUdpClient::_sendAll() {
    _socket = std::make_unique<QUdpSocket>();
    _socket->setProxy(QNetworkProxy::NoProxy);
    if (!_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) throw SocketException(_socket->errorString().toStdString());
    const QHostAddress server(QString::fromStdString(_server.toString()));
    const auto length = static_cast<qint64>(std::strlen(kDatagram));
    for (int i = 0; i < kSends; ++i) {
        // The gap comes before each send but the first, so three sends take about 200 ms and
        // nothing is waited for after the last.
        if (i > 0) co_await unlessStopping(base::delay(kGap, _clock), _stopping);
        const qint64 sent = _socket->writeDatagram(kDatagram, length, server, static_cast<quint16>(_port));
        if (sent < 0) throw SocketException(_socket->errorString().toStdString());
        if (sent < length) {
            throw SocketException("UDP peer removal send incomplete: " + std::to_string(sent) + "/" + std::to_string(length));
        }
    }
}

base::Future<void> ByeUdpClient::start() {
    const auto began = _clock.monotonicNow();
    std::exception_ptr failure;
    try {
        co_await _sendAll();
    } catch (...) {
        // Kept beyond the catch block because the final message, built after the socket is closed,
        // needs it again.
        failure = std::current_exception();
        printAction("Error: " + p2pErrorText(failure));
    }
    const auto elapsedMs = std::chrono::duration_cast<base::Duration>(_clock.monotonicNow() - began).count();
    if (_socket) _socket->close();
    _socket.reset();
    // The count is all or nothing: a failure on the third send reports 0 attempts, although two
    // datagrams were written.
    base::Json finish{{"tag", "NotifyFinish"}, {"success", failure == nullptr}, {"attempts", failure ? 0 : kSends},
                      {"elapsedMs", elapsedMs}};
    if (failure) finish["error"] = p2pErrorText(failure);
    _replyPort->send({std::move(finish), nullptr});
}

namespace {

struct ByeUdpWorkerState {
    base::Completer<void> stopping;
    std::unique_ptr<ByeUdpClient> client;
    // The destructor body runs before the members are destroyed, so the client still exists when
    // the stop signal completes.
    ~ByeUdpWorkerState() { stopping.complete(); }
};

}  // namespace

std::shared_ptr<void> byeUdpWorker(ByeUdpWorkerArgs args, P2PWorkerLoop& loop) {
    const auto server = IpAddress::parse(args.target);
    if (!server) {
        loop.quit();
        return nullptr;
    }
    auto state = std::make_shared<ByeUdpWorkerState>();
    state->client = std::make_unique<ByeUdpClient>(*server, args.port, args.replyPort, *args.clock, state->stopping.future());
    state->client->start().onComplete([&loop](const base::Future<void>&) { loop.quit(); });
    return state;
}

}  // namespace lumvale
