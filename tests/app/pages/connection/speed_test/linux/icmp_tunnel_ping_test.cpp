#include "app/pages/connection/speed_test/linux/icmp_tunnel_ping.h"
#include "app/pages/connection/speed_test/tunnel_latency_service.h"
#include "base/async/fake_clock.h"
#include "tests/app/pages/connection/speed_test/ipv4_literal_rows.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/run_loop.h"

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

TEST(IcmpTunnelPing, AnAddressWithoutAReplyEndsAfterEachTimeOut) {
    if (!rawIcmpPermitted()) GTEST_SKIP() << "raw ICMP sockets are not permitted to this process (CAP_NET_RAW)";
    base::FakeClock clock;
    const auto ping = IcmpTunnelPing::start("192.0.2.1", 2, 1, clock);
    int lost = 0;
    bool ended = false;
    bool failed = false;
    base::StreamSubscription listening = ping->events().listen(
        [&](const TunnelPingEvent& event) { lost += event.roundTrip ? 0 : 1; }, [&](std::exception_ptr) { failed = true; },
        [&] { ended = true; });
    ASSERT_TRUE(test::runUntil([&] {
        clock.flush();
        return failed || clock.pendingTimers() == 1;
    }));
    if (failed) GTEST_SKIP() << "this host has no route to the documentation address";
    clock.advance(999ms);
    EXPECT_EQ(lost, 0);
    clock.advance(1ms);
    clock.advance(1s);
    ASSERT_TRUE(test::runUntil([&] { return ended; }));
    EXPECT_EQ(lost, 2);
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
