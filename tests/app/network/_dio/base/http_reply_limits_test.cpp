// Hostile or broken servers on raw loopback sockets: a reply that never ends and
// one that drips. Each request fails with its own error in bounded memory and
// bounded (fake) time, and the client closes the connection.
#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/base/http_exchange.h"

#include "base/async/fake_clock.h"
#include "tests/app/network/_dio/base/raw_reply_server.h"
#include "tests/support/run_loop.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <memory>

using namespace lumvale;
using namespace raw_reply_test;

namespace {

using namespace std::chrono_literals;

constexpr base::Duration kLimit = 10000ms;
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

class EndlessReply : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessReply, FailsAtTheSizeLimitInBoundedMemoryAndClosesTheConnection) {
    RawServer server(GetParam().headers, GetParam().block);
    const HttpClient client = clientOf(server.port());
    const long before = peakResidentKiB();

    const HttpError error = failureOf(client.request("/endless"));
    EXPECT_EQ(error.kind(), HttpErrorKind::replyTooLarge);
    EXPECT_NE(error.errorText().find("larger than the limit of " + std::to_string(kDefaultMaxReplyBytes) + " bytes"),
              std::string::npos)
        << error.what();
    EXPECT_TRUE(test::runUntil([&] { return server.closedByClient; })) << "the connection stays open";
    EXPECT_LT(peakResidentKiB() - before, kMemoryBoundKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, EndlessReply,
    ::testing::ValuesIn(endlessCases()),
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
