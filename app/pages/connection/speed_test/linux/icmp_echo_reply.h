#pragma once
// Reading what a raw IPv4 ICMP socket hands over: an IPv4 packet, its header
// included, that may carry an echo reply.
#include <cstdint>
#include <optional>
#include <span>

namespace lumvale {

// The identifier and sequence number of an echo reply, in host order.
struct IcmpEchoReplyId {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    bool operator==(const IcmpEchoReplyId&) const = default;
};

// The echo reply (ICMP type 0, code 0) that follows the IPv4 header of `packet`; none for
// another ICMP message, a header length below the minimum or a packet cut short.
// Pure: any thread.
std::optional<IcmpEchoReplyId> readIcmpEchoReply(std::span<const unsigned char> packet);

}  // namespace lumvale
