// Feeds arbitrary peer and relay input to what reads it: a "/get/network"
// reply to the candidate builder and the protocol-field redaction, and a
// datagram to the mapping reply decoder. Nothing may crash; every candidate
// must carry a valid port and an endpoint that ends in one; a key never shows.
#include "app/awg/p2p/p2p_candidate.h"
#include "app/awg/p2p/p2p_protocol_field.h"
#include "app/awg/p2p/stun_messages.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        lumvale::StunResponse::decode(input);
    } catch (const lumvale::StunFormatError&) {
    }

    const base::Json reply = base::Json::parse(input, nullptr, false);
    if (reply.is_discarded()) return 0;
    const lumvale::P2PLocalNetworkSnapshot local{"203.0.113.5", "40001", "192.168.1.5", "51852", "key", "2001:db8::5"};
    for (const auto& c : lumvale::buildP2PCandidates(local, reply, "51852")) {
        check(lumvale::validP2PPort(c.port));
        const std::size_t colon = c.endpoint.rfind(':');
        check(colon != std::string::npos && lumvale::validP2PPort(c.endpoint.substr(colon + 1)));
    }
    for (const char* field : {"serverWireGuardPublicKey", "serverPublicIP", "serverIPv6", "serverWanIP",
                              "serverWireGuardPort", "serverPublicPort", "peerStatus", "api"}) {
        const std::string fragment = lumvale::p2pProtocolField(reply, field);
        const auto* value = base::json::member(reply, field);
        if (std::string_view(field) == "serverWireGuardPublicKey" && value && value->is_string()) {
            // A key shows only as its hash or redacted.
            const std::size_t at = fragment.find("Value=");
            check(at != std::string::npos);
            const std::string_view shown = std::string_view(fragment).substr(at + 6);
            check(shown.rfind("\"sha256:", 0) == 0 || shown.rfind("\"<redacted>\"", 0) == 0);
        }
    }
    return 0;
}
