// The tunnel's DNS server of the device refuses a query with the query's id and
// question, and drops whatever is no query.
#include "standins/data_plane/refusing_dns_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace test {
namespace {

using lumvale::standin::RefusingDnsServer;
using namespace std::string_literals;

// "gateway.lan", type A, class IN.
const std::string kQuestion = "\x07gateway\x03lan\x00\x00\x01\x00\x01"s;

struct DatagramRow {
    const char* name;
    std::string datagram;
    // None when the datagram is dropped.
    std::optional<std::string> refusal;
};

class RefusingDnsServerDatagram : public ::testing::TestWithParam<DatagramRow> {};

TEST_P(RefusingDnsServerDatagram, RefusesAQueryAndDropsTheRest) {
    EXPECT_EQ(RefusingDnsServer::refusalOf(GetParam().datagram), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, RefusingDnsServerDatagram,
    ::testing::Values(
        // The id, the opcode and "recursion desired" come back; the response bit and REFUSED are set.
        DatagramRow{"Query", "\xbe\xef\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"s + kQuestion,
                    "\xbe\xef\x81\x05\x00\x01\x00\x00\x00\x00\x00\x00"s + kQuestion},
        // The additional records (here an EDNS option) stay behind.
        DatagramRow{"QueryWithAnAdditionalRecord",
                    "\x12\x34\x01\x20\x00\x01\x00\x00\x00\x00\x00\x01"s + kQuestion +
                        "\x00\x00\x29\x04\xd0\x00\x00\x00\x00\x00\x00"s,
                    "\x12\x34\x81\x05\x00\x01\x00\x00\x00\x00\x00\x00"s + kQuestion},
        DatagramRow{"TwoQuestionsTheSecondCompressed",
                    "\x00\x07\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00"s + kQuestion + "\xc0\x0c\x00\x1c\x00\x01"s,
                    "\x00\x07\x80\x05\x00\x02\x00\x00\x00\x00\x00\x00"s + kQuestion + "\xc0\x0c\x00\x1c\x00\x01"s},
        DatagramRow{"NoQuestion", "\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"s,
                    "\x00\x01\x81\x05\x00\x00\x00\x00\x00\x00\x00\x00"s},
        DatagramRow{"Empty", "", std::nullopt},
        DatagramRow{"ShorterThanAHeader", "\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00"s, std::nullopt},
        DatagramRow{"AResponse", "\x00\x01\x81\x05\x00\x01\x00\x00\x00\x00\x00\x00"s + kQuestion, std::nullopt},
        DatagramRow{"NameCutShort", "\x00\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x07gate"s, std::nullopt},
        DatagramRow{"LabelPastTheEnd", "\x00\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x3fgateway"s, std::nullopt},
        DatagramRow{"NoTypeAndClass", "\x00\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x03lan\x00\x00\x01"s,
                    std::nullopt},
        DatagramRow{"PointerCutShort", "\x00\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\xc0"s, std::nullopt},
        DatagramRow{"UnknownLabelType", "\x00\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x41\x00\x00\x01\x00\x01"s,
                    std::nullopt},
        DatagramRow{"MoreQuestionsThanItHolds", "\x00\x01\x01\x00\xff\xff\x00\x00\x00\x00\x00\x00"s + kQuestion,
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
