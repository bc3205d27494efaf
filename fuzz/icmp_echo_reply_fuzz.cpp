// Arbitrary bytes as what the latency sample's raw ICMP socket hands over (an IPv4
// packet with its header). Reading it must never read outside the packet (the
// sanitizers watch), and an echo reply it finds lies wholly inside the packet, after
// a header of at least 20 bytes, with its type and code 0 and its numbers as sent.
#include "app/pages/connection/speed_test/linux/icmp_echo_reply.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input, so that a read past its end is caught.
    const std::vector<unsigned char> packet(data, data + size);
    const std::optional<lumvale::IcmpEchoReplyId> reply = lumvale::readIcmpEchoReply(packet);
    if (!reply) return 0;
    const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    if (header < 20 || packet.size() < header + 8) std::abort();
    if (packet[header] != 0 || packet[header + 1] != 0) std::abort();
    if (reply->identifier != (packet[header + 4] << 8 | packet[header + 5])) std::abort();
    if (reply->sequence != (packet[header + 6] << 8 | packet[header + 7])) std::abort();
    return 0;
}
