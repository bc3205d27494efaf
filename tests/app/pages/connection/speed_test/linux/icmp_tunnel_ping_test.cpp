#include "app/pages/connection/speed_test/linux/icmp_tunnel_ping.h"
#include "app/pages/connection/speed_test/tunnel_latency_service.h"
#include "base/async/fake_clock.h"
#include "tests/app/pages/connection/speed_test/ipv4_literal_rows.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/private_network_namespace.h"
#include "tests/support/run_loop.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>

namespace lumvale {
namespace {

using namespace std::chrono_literals;

class IcmpPingTarget : public testing::TestWithParam<test::Ipv4LiteralRow> {};

TEST_P(IcmpPingTarget, OnlyAStrictIpv4LiteralIsTaken) {
    EXPECT_EQ(IcmpTunnelPing::parseIpv4Literal(GetParam().host).has_value(), GetParam().accepted);
    if (!GetParam().accepted) {
        EXPECT_THROW(IcmpTunnelPing::start(GetParam().host, 5, 1, base::clock()), std::invalid_argument);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, IcmpPingTarget, test::ipv4LiteralRows(), test::ipv4LiteralRowName);

// The real facility runs in a network namespace of the test's own, where it may open raw
// ICMP sockets (CAP_NET_RAW) and where the links and routes are the test's: on the machine
// the loopback link may be down, the documentation address may answer or have no route (a
// send that fails at start() ends the stream before anyone listens).
constexpr char kInsideVariable[] = "LUMVALE_INSIDE_ICMP_PING_NAMESPACE";
// Routed to the loopback link, which drops a packet that is not for one of its addresses
// without a word: no reply and no error.
constexpr char kQuietAddress[] = "192.0.2.1";

class IcmpTunnelPingInANamespace : public testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kInsideVariable)) GTEST_SKIP() << "runs in a network namespace of its own only";
        ASSERT_EQ(QProcess::execute(QStringLiteral("ip"), {"link", "set", "lo", "up"}), 0);
        const QString quietRoute = QString::fromLatin1(kQuietAddress) + QStringLiteral("/32");
        ASSERT_EQ(QProcess::execute(QStringLiteral("ip"), {"route", "replace", quietRoute, "dev", "lo"}), 0);
    }
};

// The per-reply time-outs and the overall limit are on a clock that never moves: a
// median can only come from replies, never from a request given up as lost.
TEST_F(IcmpTunnelPingInANamespace, SamplesTheLoopbackAddressFromItsReplies) {
    base::FakeClock clock;
    TunnelLatencyService service(systemTunnelPingFactory(clock), clock);
    const auto sample = service.measureMedian("127.0.0.1");
    ASSERT_TRUE(test::runUntilComplete(sample, 10s));
    ASSERT_TRUE(sample.result().has_value());
    EXPECT_GT(sample.result()->count(), 0);
}

TEST_F(IcmpTunnelPingInANamespace, AnAddressWithoutAReplyEndsAfterEachTimeOut) {
    base::FakeClock clock;
    const auto ping = IcmpTunnelPing::start(kQuietAddress, 2, 1, clock);
    int lost = 0;
    bool ended = false;
    base::StreamSubscription listening = ping->events().listen(
        [&](const TunnelPingEvent& event) { lost += event.roundTrip ? 0 : 1; }, {}, [&] { ended = true; });
    ASSERT_EQ(clock.pendingTimers(), 1u) << "the first echo was not sent";
    clock.advance(999ms);
    EXPECT_EQ(lost, 0);
    clock.advance(1ms);
    clock.advance(1s);
    ASSERT_TRUE(test::runUntil([&] { return ended; }));
    EXPECT_EQ(lost, 2);
}

TEST(IcmpTunnelPing, RunsItsCasesInANetworkNamespaceOfItsOwn) {
    QProcessEnvironment inside;
    inside.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    const test::NamespaceRun run = test::runInPrivateNetworkNamespace(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=IcmpTunnelPingInANamespace.*")}, inside);
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 2 tests."))) << run.output.toStdString();
}

using TunnelLatencyThroughTheTunnel = test::DataPlaneFixture;

TEST_F(TunnelLatencyThroughTheTunnel, TheDevicesMedianIsPresent) {
    start(startText());
    TunnelLatencyService service(systemTunnelPingFactory(base::clock()), base::clock());
    base::Future<std::optional<std::chrono::microseconds>> sample;
    {
        // The socket keeps the namespace it is made in; the sample makes it at once.
        standin::ScopedNamespaceEntry inClient(run->client().name());
        sample = service.measureMedian(standin::DevicePeer::kTunnelAddress);
    }
    ASSERT_TRUE(test::runUntilComplete(sample, 10s));
    EXPECT_TRUE(sample.result().has_value());
}

}  // namespace
}  // namespace lumvale
