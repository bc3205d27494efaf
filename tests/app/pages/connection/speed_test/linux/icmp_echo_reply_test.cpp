/*
 * Feeds hand-built IPv4 packets to readIcmpEchoReply and compares the identifier and sequence it
 * returns, or nothing where the packet must be refused. Each row builds its bytes with packet(),
 * shortened by cut() where needed, and one parameterised test reads them all.
 */
#include "app/pages/connection/speed_test/linux/icmp_echo_reply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

struct PacketRow {
    const char* name;
    std::vector<unsigned char> packet;
    std::optional<IcmpEchoReplyId> reply;
};

// An IPv4 header of `words` 32-bit words (version 4), then ICMP `type`/`code`, a checksum,
// identifier 0x1234 and sequence 7, and `payload` bytes.
std::vector<unsigned char> packet(int words, unsigned char type, unsigned char code, std::size_t payload = 0) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(words) * 4, 0);
    // The low four bits carry the header length in words, so `words` must stay within 15: five
    // words give 0x45 and 20 bytes, fifteen give 0x4f and 60.
    bytes[0] = static_cast<unsigned char>(0x40 | words);
    const unsigned char icmp[] = {type, code, 0xab, 0xcd, 0x12, 0x34, 0x00, 0x07};
    bytes.insert(bytes.end(), std::begin(icmp), std::end(icmp));
    bytes.resize(bytes.size() + payload, 0x5a);
    return bytes;
}

// `drop` must not exceed the size, as the unsigned subtraction would wrap.
std::vector<unsigned char> cut(std::vector<unsigned char> bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

class IcmpEchoReplyRead : public testing::TestWithParam<PacketRow> {};

TEST_P(IcmpEchoReplyRead, TakesOnlyAWholeEchoReplyAfterTheHeaderItsLengthNames) {
    EXPECT_EQ(readIcmpEchoReply(GetParam().packet), GetParam().reply);
}

const IcmpEchoReplyId kId{0x1234, 7};

// A reader that assumed 20 header bytes would take identifier 0 and sequence 0xabcd from
// HeaderWithOptions. The four-word row still has 80 bytes in all, so it is refused for its header
// length, not for being cut short.
INSTANTIATE_TEST_SUITE_P(
    Packets, IcmpEchoReplyRead,
    testing::Values(PacketRow{"EchoReply", packet(5, 0, 0, 56), kId},
                    PacketRow{"EchoReplyWithoutPayload", packet(5, 0, 0), kId},
                    PacketRow{"HeaderWithOptions", packet(6, 0, 0, 56), kId},
                    PacketRow{"LongestHeader", packet(15, 0, 0), kId},
                    PacketRow{"OneByteShort", cut(packet(5, 0, 0), 1), std::nullopt},
                    PacketRow{"HeaderShorterThanTheMinimum", packet(4, 0, 0, 56), std::nullopt},
                    PacketRow{"EchoRequest", packet(5, 8, 0, 56), std::nullopt},
                    PacketRow{"ReplyWithACode", packet(5, 0, 1, 56), std::nullopt},
                    PacketRow{"Unreachable", packet(5, 3, 1, 56), std::nullopt},
                    PacketRow{"Empty", {}, std::nullopt}),
    [](const testing::TestParamInfo<PacketRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
