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

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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

// Raw ICMP needs CAP_NET_RAW; without it the real facility cannot be tried here.
bool rawIcmpPermitted() {
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(IcmpTunnelPing, SamplesTheLoopbackAddressOnTheRealClock) {
    if (!rawIcmpPermitted()) GTEST_SKIP() << "raw ICMP sockets are not permitted to this process (CAP_NET_RAW)";
    TunnelLatencyService service(systemTunnelPingFactory(base::clock()), base::clock());
    const auto sample = service.measureMedian("127.0.0.1");
    ASSERT_TRUE(test::runUntilComplete(sample, 10s));
    ASSERT_TRUE(sample.result().has_value());
    EXPECT_GT(sample.result()->count(), 0);
    EXPECT_LT(*sample.result(), 1s);
}

// The echoes of the next test go to an address that never answers: routed to the loopback
// link of a network namespace of the test's own, which drops a packet that is not for one of
// its addresses without a word. On the machine's own network any address may answer, or have
// no route, and a send that fails at start() ends the stream before anyone listens.
constexpr char kQuietRouteVariable[] = "LUMVALE_INSIDE_QUIET_ROUTE_NAMESPACE";
constexpr char kQuietAddress[] = "192.0.2.1";

bool ip(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(IcmpTunnelPingWithAQuietRoute, AnAddressWithoutAReplyEndsAfterEachTimeOut) {
    if (!qEnvironmentVariableIsSet(kQuietRouteVariable)) GTEST_SKIP() << "runs in a network namespace of its own only";
    ASSERT_TRUE(ip({"link", "set", "lo", "up"}));
    ASSERT_TRUE(ip({"route", "add", QString::fromLatin1(kQuietAddress) + QStringLiteral("/32"), "dev", "lo"}));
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

TEST(IcmpTunnelPing, AnAddressWithoutAReplyEndsAfterEachTimeOut) {
    QProcessEnvironment inside;
    inside.insert(QString::fromLatin1(kQuietRouteVariable), QStringLiteral("1"));
    const test::NamespaceRun run = test::runInPrivateNetworkNamespace(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=IcmpTunnelPingWithAQuietRoute.AnAddressWithoutAReplyEndsAfterEachTimeOut")},
        inside);
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[       OK ] IcmpTunnelPingWithAQuietRoute.")))
        << run.output.toStdString();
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
