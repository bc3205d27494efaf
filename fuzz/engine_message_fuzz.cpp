// Arbitrary engine messages through the decoders of peer events and
// capabilities and the matcher of configuration results: they may refuse a
// message, never crash. The input is split at its first NUL into type and json.
#include "app/awg/p2p/grpc/awg_peer_message_decoder.h"
#include "app/awg/p2p/grpc/grpc_config_update_client.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    lumvale::ChatMessage message;
    message.type = split == std::string::npos ? "callback" : input.substr(0, split);
    message.json = split == std::string::npos ? input : input.substr(split + 1);

    const lumvale::AwgPeerMessageDecoder decoder;
    try {
        (void)decoder.parsePeerCallback(message);
    } catch (const lumvale::PeerMessageFormatError&) {
    }
    try {
        (void)decoder.parseCapabilities(message);
    } catch (const lumvale::PeerMessageFormatError&) {
    }
    (void)lumvale::GrpcConfigUpdateClient::parseResult(message, 1, 1);
    return 0;
}
