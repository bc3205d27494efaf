#include "app/awg/p2p/bye_udp_client.h"

#include "base/async/fake_clock.h"
#include "standins/gateway_device/removal_port_standin.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace lumvale;
using lumvale::standins::RemovalPortStandin;

class ByeUdpWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = test::uniqueLoopbackAddress();
        port.listen(QHostAddress(QString::fromStdString(target)));
    }
    void TearDown() override {
        for (auto* p : {&replies, &exitPort, &errorPort}) (*p)->close();
        // The worker holds a raw pointer to clock, so its thread must be gone before the fixture's
        // members are destroyed.
        EXPECT_TRUE(test::runUntil([&] { return threads.liveCount() == 0; }));
    }

    void spawn(const std::string& to) {
        handle = threads.spawn({"Lumvale-P2P-Bye",
                                [args = ByeUdpWorkerArgs{to, RemovalPortStandin::kPort, replies, &clock}](P2PWorkerLoop& loop) {
                                    return byeUdpWorker(args, loop);
                                },
                                exitPort, errorPort});
    }

    std::string target;
    base::FakeClock clock;
    // Built from clock, which must stay declared above it. Arrival times are fake-clock times, so
    // the 200 ms checked below is exact.
    RemovalPortStandin port{clock};
    P2PWorkerThreads threads;
    std::vector<base::Json> messages;
    bool exited = false;
    std::shared_ptr<LoganMailbox> replies = LoganMailbox::open([this](LoganMessage m) { messages.push_back(m.value); });
    std::shared_ptr<LoganMailbox> exitPort = LoganMailbox::open([this](LoganMessage) { exited = true; });
    std::shared_ptr<LoganMailbox> errorPort = LoganMailbox::open([](LoganMessage) { ADD_FAILURE() << "worker error"; });
    std::unique_ptr<P2PWorkerHandle> handle;
};

TEST_F(ByeUdpWorkerTest, SendsThreeTimesHundredMillisecondsApartAndReports) {
    spawn(target);
    // Each gap is a timer of the worker's thread: wait until it runs, then let it fire.
    ASSERT_TRUE(test::runUntil([&] { return port.arrivals().size() == 1 && clock.pendingTimers() == 1; }));
    clock.advance(base::Duration(99));
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.advance(base::Duration(1));
    // Waiting for the arrival alone is not enough: if the clock advanced before the next timer was
    // set, that timer would still be waiting afterwards.
    ASSERT_TRUE(test::runUntil([&] { return port.arrivals().size() == 2 && clock.pendingTimers() == 1; }));
    clock.advance(base::Duration(100));
    ASSERT_TRUE(test::runUntil([&] { return exited; }));

    ASSERT_EQ(port.arrivals().size(), 3u);
    for (const auto& a : port.arrivals()) EXPECT_EQ(a.payload, R"({"api":"/p2p/peer/remove"})");
    // The sends happen at 0, 100 and 200 ms.
    EXPECT_EQ(port.arrivals()[2].at - port.arrivals()[0].at, std::chrono::milliseconds(200));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].dump(), R"({"tag":"NotifyFinish","success":true,"attempts":3,"elapsedMs":200})");
}

TEST_F(ByeUdpWorkerTest, AHostNameTargetEndsTheWorkerWithoutMessages) {
    spawn("peer.example");
    ASSERT_TRUE(test::runUntil([&] { return exited; }));
    // A host name is not resolved, and even NotifyFinish is left out.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(port.arrivals().empty());
}

TEST_F(ByeUdpWorkerTest, ASendFailureIsReportedWithNoAttempts) {
    spawn("2001:db8::1");  // unreachable from a socket bound to IPv4
    ASSERT_TRUE(test::runUntil([&] { return exited; }));
    // The log line with the error comes first, then NotifyFinish.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["data"]["module"], "bye_udp_client");
    // A result of 0 from rfind means the text starts with this prefix; what follows it is left
    // open.
    EXPECT_EQ(messages[0]["data"]["message"].get<std::string>().rfind("Error: SocketException: ", 0), 0u);
    EXPECT_EQ(messages[1]["tag"], "NotifyFinish");
    EXPECT_EQ(messages[1]["success"], false);
    EXPECT_EQ(messages[1]["attempts"], 0);
    EXPECT_TRUE(messages[1].contains("error"));
}

}  // namespace
