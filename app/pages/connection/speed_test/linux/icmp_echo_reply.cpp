/*
 * Extracts the echo identifier and sequence from an IPv4 packet, checking lengths before it reads
 * the ICMP part.
 */
#include "app/pages/connection/speed_test/linux/icmp_echo_reply.h"

#include <arpa/inet.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>

#include <cstring>

namespace lumvale {

std::optional<IcmpEchoReplyId> readIcmpEchoReply(std::span<const unsigned char> packet) {
    if (packet.empty()) return std::nullopt;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
    const std::size_t ipHeader = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    if (ipHeader < sizeof(iphdr) || packet.size() < ipHeader + sizeof(icmphdr)) return std::nullopt;
    icmphdr reply{};
    std::memcpy(&reply, packet.data() + ipHeader, sizeof reply);
    if (reply.type != ICMP_ECHOREPLY || reply.code != 0) return std::nullopt;
    return IcmpEchoReplyId{ntohs(reply.un.echo.id), ntohs(reply.un.echo.sequence)};
}

}  // namespace lumvale
