// Arbitrary engine messages through the incoming path as the application
// wires it: the message listeners (the configuration-result matcher of a
// waiting write) and then the handler (the decoders of peer events and
// capabilities). They may refuse a message, never crash. The input is split at
// its first NUL into type and json.
#include "app/awg/p2p/grpc/awg_peer_message_decoder.h"
#include "app/awg/p2p/grpc/chat_message.h"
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
    const auto handle = [&decoder](const lumvale::ChatMessage& incoming) {
        try {
            if (decoder.isCapabilities(incoming)) (void)decoder.parseCapabilities(incoming);
            if (decoder.isPeerCallback(incoming)) (void)decoder.parsePeerCallback(incoming);
        } catch (const lumvale::PeerMessageFormatError&) {
        }
    };
    lumvale::ChatMessageListeners listeners;
    const base::StreamSubscription waiting = listeners.listen([](const lumvale::ChatMessage& incoming) {
        (void)lumvale::GrpcConfigUpdateClient::parseResult(incoming, 1, 1);
        (void)lumvale::GrpcConfigUpdateClient::parseResult(incoming, 2147483647, 1734200000000);
    });
    listeners.deliver(message);
    handle(message);

    // Every decoder on every type, whatever the type field says.
    try {
        (void)decoder.parsePeerCallback(message);
    } catch (const lumvale::PeerMessageFormatError&) {
    }
    try {
        (void)decoder.parseCapabilities(message);
    } catch (const lumvale::PeerMessageFormatError&) {
    }
    return 0;
}
