/*
 * Checks which hosts the ICMP sender accepts, using a table of rows kept in a shared header, and
 * sends one real echo to the loopback address.
 */
#include "app/pages/connection/speed_test/win32/icmp_echo_win32.h"

#include "tests/app/pages/connection/speed_test/ipv4_literal_rows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace lumvale::win32 {
namespace {

using namespace std::chrono_literals;

class IcmpEchoTarget : public testing::TestWithParam<test::Ipv4LiteralRow> {};

TEST_P(IcmpEchoTarget, OnlyAStrictIpv4LiteralIsTaken) {
    EXPECT_EQ(IcmpEchoSender::isIpv4Literal(GetParam().host), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Hosts, IcmpEchoTarget, test::ipv4LiteralRows(), test::ipv4LiteralRowName);

TEST(IcmpEchoSender, RefusesAnythingButALiteral) {
    IcmpEchoSender sender;
    // A host name is refused by an exception, which keeps it apart from an empty round trip.
    EXPECT_THROW(sender.echo("localhost", 1s), std::invalid_argument);
}

TEST(IcmpEchoSender, TheLoopbackAddressAnswers) {
    IcmpEchoSender sender;
    std::optional<std::chrono::microseconds> roundTrip;
    try {
        roundTrip = sender.echo("127.0.0.1", 1s);
    } catch (const std::system_error& e) {
        // A system error means the echo could not be made on this machine, so the test is skipped,
        // not failed.
        GTEST_SKIP() << "ICMP echo is not permitted here: " << e.what();
    }
    // A time-taken round trip only comes with the target's own echo reply.
    EXPECT_TRUE(roundTrip.has_value());
}

}  // namespace
}  // namespace lumvale::win32
