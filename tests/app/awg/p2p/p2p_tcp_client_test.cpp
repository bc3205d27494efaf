#include "app/awg/p2p/p2p_tcp_client.h"

#include "app/awg/p2p/p2p_errors.h"
#include "app/utils/logan/bounded_log_lines.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "tests/support/run_loop.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumvale;

QByteArray ack(int n) { return "{\"api\":\"/request/ping/ack\",\"n\":" + QByteArray::number(n) + "}\n"; }

// The client against a raw agent on loopback whose every byte the test writes.
class P2PTcpClientTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        auto connected = client.connect("127.0.0.1", server.serverPort());
        ASSERT_TRUE(test::runUntil([&] { return connected.isCompleted() && server.hasPendingConnections(); }));
        connected.result();
        peer.reset(server.nextPendingConnection());
        peer->setParent(nullptr);
    }

    void TearDown() override {
        if (HasFailure()) for (const auto& l : logs) std::fprintf(stderr, "LOG %s\n", l.c_str());
    }

    // The agent's bytes, handed to the system before this returns: on loopback
    // they then wait in the client's socket even when its loop has not run.
    void agentSends(const QByteArray& bytes) {
        ASSERT_EQ(peer->write(bytes), bytes.size());
        ASSERT_TRUE(peer->flush());
        ASSERT_EQ(peer->bytesToWrite(), 0);
    }
    // The next request as the agent reads it.
    std::string agentReceives() {
        EXPECT_TRUE(test::runUntil([&] { return peer->bytesAvailable() > 0; }));
        return peer->readAll().toStdString();
    }

    int count(const std::string& part) const {
        return static_cast<int>(
            std::count_if(logs.begin(), logs.end(), [&](const auto& l) { return l.find(part) != std::string::npos; }));
    }

    base::FakeClock clock;
    std::vector<std::string> logs;
    P2PTcpClient client{P2PTcpClient::Limits{}, [this](const std::string& line) { logs.push_back(line); }, clock};
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
};

struct StaleReply {
    const char* name;
    bool answersAnEarlierRequest;  // a duplicate of the last ack, else an ack before any request
    bool loopRunsBeforeTheRequest;
};

class P2PTcpClientStaleReply : public P2PTcpClientTest, public testing::WithParamInterface<StaleReply> {};

// An ack that is already there when a request is sent was not sent for it: it
// is dropped with a log line, whether the client saw it while idle or finds it
// waiting in its socket, and the request takes the agent's next ack.
TEST_P(P2PTcpClientStaleReply, NeverAnswersTheRequestSentAfterIt) {
    const base::Json ping{{"api", "/request/ping"}, {"status", true}};
    if (GetParam().answersAnEarlierRequest) {
        auto first = client.request(ping);
        agentReceives();
        agentSends(ack(1));
        ASSERT_TRUE(test::runUntilComplete(first));
        EXPECT_EQ(first.result()["n"], 1);
        agentSends(ack(1));
    } else {
        agentSends(ack(0));
    }
    if (GetParam().loopRunsBeforeTheRequest) {
        ASSERT_TRUE(test::runUntil([&] { return count("reason=noPendingRequest") == 1; }));
    }

    auto reply = client.request(ping);
    EXPECT_EQ(agentReceives(), ping.dump());
    agentSends(ack(2));
    ASSERT_TRUE(test::runUntilComplete(reply));
    EXPECT_EQ(reply.result()["n"], 2);
    EXPECT_EQ(count("P2P TCP event=replyDropped requestId="), 1);
    EXPECT_EQ(count(" api=/request/ping/ack reason=noPendingRequest"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, P2PTcpClientStaleReply,
                         testing::Values(StaleReply{"DuplicatedAckUnread", true, false},
                                         StaleReply{"DuplicatedAckSeenWhileIdle", true, true},
                                         StaleReply{"AckBeforeTheRequestUnread", false, false},
                                         StaleReply{"AckBeforeTheRequestSeenWhileIdle", false, true}),
                         [](const testing::TestParamInfo<StaleReply>& info) { return info.param.name; });

TEST_F(P2PTcpClientTest, AnAckOfAnotherApiIsDroppedWithALogLineOnlyTheAgentsNamesStayOut) {
    auto reply = client.request({{"api", "/request/ping"}, {"status", true}});
    agentReceives();
    agentSends("{\"api\":\"/get/network/ack\"}\n{\"api\":\"secret-name/ack\"}\n" + ack(1));
    ASSERT_TRUE(test::runUntilComplete(reply));
    EXPECT_EQ(reply.result()["n"], 1);
    EXPECT_EQ(count("P2P TCP event=replyDropped requestId=1 api=/get/network/ack reason=apiMismatch"), 1);
    EXPECT_EQ(count("P2P TCP event=replyDropped requestId=1 api=other/ack reason=apiMismatch"), 1);
    EXPECT_EQ(count("secret-name"), 0);
}

struct Flood {
    const char* name;
    QByteArray line;          // what the agent sends over and over
    bool whileARequestWaits;  // else while idle, found when the request is sent
    bool closedBeforeTheIntervalEnds;
    const char* written;      // the line of each of the first few, up to its request id
    const char* reason;       // the end of that line
    const char* countLine;    // the line that counts the rest, up to the count
};

class P2PTcpClientFlood : public P2PTcpClientTest, public testing::WithParamInterface<Flood> {};

// An agent that floods the connection with replies nobody waits for or with
// lines that are no reply: they are all passed over as before, but only the
// first few of each kind get a line of their own, and one line counts the
// rest, when the interval ends or, sooner, when the connection closes.
TEST_P(P2PTcpClientFlood, WritesTheFirstFewLinesAndACountOfTheRest) {
    constexpr int kFlood = 1000;
    constexpr int kLines = BoundedLogLines::kLinesPerInterval;
    const Flood& f = GetParam();
    QByteArray flood;
    for (int i = 0; i < kFlood; ++i) flood += f.line;

    const base::Json ping{{"api", "/request/ping"}, {"status", true}};
    base::Future<base::Json> reply;
    if (f.whileARequestWaits) {
        reply = client.request(ping);
        agentReceives();
        agentSends(flood + ack(1));
    } else {
        agentSends(flood);
        reply = client.request(ping);
        agentReceives();
        agentSends(ack(1));
    }
    ASSERT_TRUE(test::runUntilComplete(reply));
    EXPECT_EQ(reply.result()["n"], 1) << "the request still takes its own ack";
    EXPECT_EQ(count(f.written), kLines);
    EXPECT_EQ(count(f.reason), kLines);
    EXPECT_EQ(count(f.countLine), 0) << "the count waits for the interval's end";

    if (f.closedBeforeTheIntervalEnds) {
        client.close();
    } else {
        clock.advance(BoundedLogLines::kInterval);
    }
    EXPECT_EQ(count(f.countLine), 1);
    EXPECT_EQ(logs.back(), f.countLine + std::to_string(kFlood - kLines) + " withinS=60");
}

constexpr const char* kOtherAck = "{\"api\":\"/get/network/ack\"}\n";
constexpr const char* kDropped = "P2P TCP event=replyDropped requestId=";
constexpr const char* kDroppedCount = "P2P TCP event=replyDropped more=";
constexpr const char* kInvalid = "P2P TCP event=invalidFrame requestId=";
constexpr const char* kInvalidCount = "P2P TCP event=invalidFrame more=";

INSTANTIATE_TEST_SUITE_P(
    Cases, P2PTcpClientFlood,
    testing::Values(
        Flood{"RepliesWhileIdle", ack(0), false, false, kDropped, " reason=noPendingRequest", kDroppedCount},
        Flood{"RepliesWhileARequestWaits", kOtherAck, true, false, kDropped, " reason=apiMismatch", kDroppedCount},
        Flood{"RepliesCountedWhenTheConnectionCloses", ack(0), false, true, kDropped, " reason=noPendingRequest",
              kDroppedCount},
        Flood{"TextWhileARequestWaits", "not json\n", true, false, kInvalid, " chars=8 reason=invalidJson",
              kInvalidCount},
        Flood{"NonObjectsWhileIdle", "[42]\n", false, false, kInvalid, " chars=4 reason=nonObjectJson", kInvalidCount},
        Flood{"TextCountedWhenTheConnectionCloses", "not json\n", true, true, kInvalid, " chars=8 reason=invalidJson",
              kInvalidCount}),
    [](const testing::TestParamInfo<Flood>& info) { return info.param.name; });

// A request that times out closes the connection: its reply, arriving late,
// reaches nobody, and the next request fails at once instead of taking it.
TEST_F(P2PTcpClientTest, AReplyAfterTheTimeOutCanAnswerNothing) {
    auto reply = client.request({{"api", "/request/ping"}, {"status", true}});
    agentReceives();
    clock.advance(P2PTcpClient::Limits{}.requestLimit);
    ASSERT_TRUE(test::runUntilComplete(reply));
    EXPECT_THROW(reply.result(), base::TimeoutException);
    EXPECT_EQ(count("P2P TCP event=socketClosed reason=responseTimeout api=/request/ping pending=true"), 1);

    peer->write(ack(1));
    peer->flush();
    auto next = client.request({{"api", "/request/ping"}, {"status", true}});
    ASSERT_TRUE(test::runUntilComplete(next));
    EXPECT_THROW(next.result(), P2PStateError);
    EXPECT_TRUE(test::runUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

}  // namespace
