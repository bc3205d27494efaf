#pragma once
// The one message of the engine stream, in plain C++ (the generated protocol
// types stay inside the few sources that speak gRPC), its envelope, and the
// synchronous listener list through which incoming messages are handed out.
#include "base/async/sync_listeners.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

struct ChatMessage {
    std::string json;  // the envelope JSON, or the health probe's token
    std::string type;

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

namespace chat_types {
inline constexpr std::string_view configuration = "configuration_v2";
inline constexpr std::string_view configurationResult = "configuration_result";
inline constexpr std::string_view callback = "callback";
inline constexpr std::string_view capabilities = "capabilities";
inline constexpr std::string_view stopServer = "stop_server";
inline constexpr std::string_view health = "_lumvale_local_grpc_health";
}  // namespace chat_types

// The envelope of every message but the health probe: {"id", "type", "text"},
// written in this order; "text" is a JSON string (a JSON body inside is
// escaped once more).
std::string chatEnvelope(std::int64_t id, std::string_view type, std::string_view text);

// A configuration write found no open engine stream (or the server is stopping).
class GrpcConfigNotSent : public std::runtime_error {
public:
    GrpcConfigNotSent() : std::runtime_error("GrpcConfigNotSent") {}
};

// Listeners of incoming engine messages, called synchronously and in the order
// they subscribed. UI thread only.
using ChatMessageListeners = base::SyncListeners<ChatMessage>;

}  // namespace lumvale
