// Hostile or broken servers on raw loopback sockets: a reply that never ends and
// one that drips. Each request fails with its own error in bounded memory and
// bounded (fake) time, and the client closes the connection.
#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/base/http_exchange.h"

#include "base/async/fake_clock.h"
#include "tests/support/run_loop.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/resource.h>

#include <memory>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;

constexpr base::Duration kLimit = 10000ms;
// What the server sends at most, whatever the client does: far above the limit
// and above the memory bound below, so that a client without a limit fails both.
constexpr qint64 kServerGivesUpAfter = 32 * kDefaultMaxReplyBytes;
// Generous: the limit's bytes held a few times over on the way, the server's side
// in this process, and the sanitizer's quarantine of freed memory; not the stream.
constexpr long kMemoryBoundKiB = 16 * kDefaultMaxReplyBytes / 1024;
constexpr qint64 kBlock = 64 * 1024;

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Answers the first request with a status line and `headers`, then streams
// whatever `next` gives for as long as the client reads and keeps the connection.
class RawServer {
public:
    RawServer(std::string headers, std::function<QByteArray()> next) : _headers(std::move(headers)), _next(std::move(next)) {
        _server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            peer = _server.nextPendingConnection();
            QObject::connect(peer, &QIODevice::readyRead, [this] { onRequest(); });
            QObject::connect(peer, &QIODevice::bytesWritten, [this] { pump(); });
            QObject::connect(peer, &QAbstractSocket::disconnected, [this] { closedByClient = true; });
        });
    }

    quint16 port() const { return _server.serverPort(); }

    QTcpSocket* peer = nullptr;
    bool closedByClient = false;
    bool streaming = true;
    bool answered = false;

private:
    void onRequest() {
        _request += peer->readAll();
        if (answered || !_request.contains("\r\n\r\n")) return;
        answered = true;
        peer->write(QByteArray::fromStdString("HTTP/1.1 200 OK\r\n" + _headers + "\r\n"));
        pump();
    }
    void pump() {
        while (streaming && _next && peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() < 4 * kBlock &&
               _sent < kServerGivesUpAfter) {
            const QByteArray block = _next();
            _sent += block.size();
            peer->write(block);
        }
    }

    QTcpServer _server;
    std::string _headers;
    std::function<QByteArray()> _next;
    QByteArray _request;
    qint64 _sent = 0;
};

HttpClient clientOf(quint16 port) {
    HttpClient client;
    client.options.baseUrl = "http://127.0.0.1:" + std::to_string(port);
    client.options.timeouts = {kLimit, kLimit, kLimit};
    return client;
}

HttpError failureOf(const base::Future<HttpResponse>& pending) {
    pending.onComplete([](const auto&) {});
    test::runUntilComplete(pending, 120000ms);
    try {
        pending.result();
    } catch (const HttpError& e) {
        return e;
    }
    ADD_FAILURE() << "request succeeded";
    return HttpError(HttpErrorKind::unknown, {});
}

struct EndlessCase {
    const char* name;
    std::string headers;
    std::function<QByteArray()> block;
};

class EndlessReply : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessReply, FailsAtTheSizeLimitInBoundedMemoryAndClosesTheConnection) {
    RawServer server(GetParam().headers, GetParam().block);
    const HttpClient client = clientOf(server.port());
    const long before = peakResidentKiB();

    const HttpError error = failureOf(client.request("/endless"));
    EXPECT_EQ(error.kind(), HttpErrorKind::unknown);
    EXPECT_NE(error.errorText().find("larger than the limit of " + std::to_string(kDefaultMaxReplyBytes) + " bytes"),
              std::string::npos)
        << error.what();
    EXPECT_TRUE(test::runUntil([&] { return server.closedByClient; })) << "the connection stays open";
    EXPECT_LT(peakResidentKiB() - before, kMemoryBoundKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, EndlessReply,
    ::testing::Values(
        EndlessCase{"chunked", "Transfer-Encoding: chunked\r\n",
                    [] { return QByteArray::number(kBlock, 16) + "\r\n" + QByteArray(kBlock, 'x') + "\r\n"; }},
        EndlessCase{"lengthless", "Connection: close\r\n", [] { return QByteArray(kBlock, 'x'); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes waiting for the client: in its socket's buffer or still in the kernel's.
qint64 unreadBy(const QAbstractSocket& socket) {
    int queued = 0;
    ioctl(static_cast<int>(socket.socketDescriptor()), FIONREAD, &queued);
    return socket.bytesAvailable() + queued;
}

// One byte well within every idle time-out keeps the idle timer from firing;
// the whole-reply deadline ends the request all the same.
TEST(DrippingReply, FailsAtTheWholeReplyDeadlineThoughNoSilenceIsTooLong) {
    base::ScopedFakeClock clock;
    RawServer server("Content-Length: 1000000\r\n", nullptr);
    HttpClient client = clientOf(server.port());
    std::shared_ptr<QSslSocket> socket;
    client.httpClientAdapter->connectionFactory = [&](const QUrl& uri, const std::optional<ProxyTarget>&) {
        ConnectionTask task = connectTcp(QStringLiteral("127.0.0.1"), portOf(uri));
        task.socket.onComplete([&](const base::Future<SocketHandle>& done) { socket = done.result(); });
        return task;
    };
    const auto pending = client.request("/drip");
    pending.onComplete([](const auto&) {});
    // The status line and header fields are in and read: only the body is awaited.
    ASSERT_TRUE(test::runUntil([&] { return server.answered && socket && unreadBy(*socket) == 0; }));

    const base::Duration step = kLimit / 2;
    base::Duration waited{0};
    while (!pending.isCompleted() && waited <= kLimit * kReceiveDeadlineFactor) {
        server.peer->write("x");
        server.peer->flush();
        ASSERT_TRUE(test::runUntil([&] { return pending.isCompleted() || unreadBy(*socket) == 0; }))
            << "the client stopped reading";
        clock->advance(step);
        waited += step;
    }
    const HttpError error = failureOf(pending);
    EXPECT_EQ(error.kind(), HttpErrorKind::receiveTimeout) << error.what();
    EXPECT_NE(error.errorText().find("in all to receive its reply"), std::string::npos) << error.what();
    EXPECT_EQ(waited, kLimit * kReceiveDeadlineFactor);
    EXPECT_TRUE(test::runUntil([&] { return server.closedByClient; })) << "the connection stays open";
}

}  // namespace
