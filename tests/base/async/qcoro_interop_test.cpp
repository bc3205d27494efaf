#include "base/async.h"
#include "tests/support/run_loop.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTcpServer>
#include <QCoro/QCoroAbstractSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Qt I/O awaited through QCoro from inside one of our own coroutines.
base::Future<QByteArray> echoOverLoopback() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) throw std::runtime_error("listen failed");
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTcpSocket* accepted = co_await qCoro(server).waitForNewConnection(5000);
    if (accepted == nullptr) throw std::runtime_error("no connection");
    if (!co_await qCoro(client).waitForConnected(5000)) throw std::runtime_error("not connected");
    accepted->write("ping");
    QByteArray received = co_await qCoro(client).readAll();
    // A public signal (QCoro mishandles Qt's private signals such as QTimer::timeout).
    client.disconnectFromHost();
    co_await qCoro(accepted, &QAbstractSocket::disconnected);
    co_return received;
}

}  // namespace

TEST(QCoroInterop, SocketsAndSignalsAreAwaitableInsideOurCoroutines) {
    EXPECT_EQ(test::await(echoOverLoopback()), QByteArray("ping"));
}
