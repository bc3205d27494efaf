/*
 * Turns engine messages into typed values in two JSON steps: bodyOf parses the envelope and then
 * the string under "text", and both parse methods start from it. After that they differ in
 * strictness: a peer event field of the wrong type throws through wrongType, while a capability
 * report falls back to defaults. The parse methods do not look at the message type; isCapabilities
 * and isPeerCallback answer that separately.
 */
#include "app/awg/p2p/grpc/awg_peer_message_decoder.h"

#include <cmath>

namespace lumvale {
namespace {

// A JSON number truncated to an integer; none when it does not fit.
std::optional<std::int64_t> truncated(const base::Json& value) {
    if (value.is_number_integer()) {
        // is_number_integer also holds for unsigned values, and one above INT64_MAX would turn
        // negative in the conversion below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    const double real = value.get<double>();
    // Converting a double outside the int64 range is undefined, so the bound sits a little below
    // 2^63, about 9.22e18. Within it the fraction is dropped toward zero: 3.9 gives 3 and -3.9
    // gives -3.
    if (!std::isfinite(real) || real >= 9.2e18 || real <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(real);
}

// Folds a null member into a missing one, so the field readers need only one test for absence.
const base::Json* present(const base::Json& object, std::string_view key) {
    const base::Json* member = base::json::member(object, key);
    return member == nullptr || member->is_null() ? nullptr : member;
}

[[noreturn]] void wrongType(std::string_view key) {
    throw PeerMessageFormatError("Peer event field \"" + std::string(key) + "\" has the wrong type.");
}

std::optional<std::string> stringField(const base::Json& object, std::string_view key) {
    const base::Json* value = present(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) wrongType(key);
    return value->get<std::string>();
}

std::optional<std::int64_t> integerField(const base::Json& object, std::string_view key) {
    const base::Json* value = present(object, key);
    if (value == nullptr) return std::nullopt;
    // Stricter than numberField: 4.0 is a floating-point number to the JSON library and is refused
    // here, while numberField reads it as 4.
    if (!value->is_number_integer()) wrongType(key);
    auto result = truncated(*value);
    if (!result) wrongType(key);
    return result;
}

std::optional<std::int64_t> numberField(const base::Json& object, std::string_view key) {
    const base::Json* value = present(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_number()) wrongType(key);
    auto result = truncated(*value);
    // A number that does not fit is reported like a wrong type: 1e19 fails the message instead of
    // leaving the field absent.
    if (!result) wrongType(key);
    return result;
}

// The envelope's "text" parsed as a JSON object.
base::Json bodyOf(const ChatMessage& message) {
    const auto envelope = base::json::parse(message.json);
    if (!envelope || !envelope->is_object()) throw PeerMessageFormatError("Engine message is not a JSON object.");
    const base::Json* text = base::json::member(*envelope, "text");
    if (text == nullptr || !text->is_string()) throw PeerMessageFormatError("Engine message text is not a string.");
    auto body = base::json::parse(text->get<std::string>());
    if (!body || !body->is_object()) throw PeerMessageFormatError("Engine message body is not a JSON object.");
    // The body is a local optional, so moving its content out avoids copying the whole JSON tree.
    return std::move(*body);
}

bool containsAll(const std::set<std::string>& features, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (!features.contains(std::string(name))) return false;
    }
    return true;
}

}  // namespace

PeerStateMessage PeerStateMessage::fromJson(const base::Json& json) {
    // bodyOf has already ensured an object for parsePeerCallback; this check serves direct
    // callers.
    if (!json.is_object()) throw PeerMessageFormatError("Peer event is not a JSON object.");
    PeerStateMessage message;
    message.state = integerField(json, "state");
    message.publicKey = stringField(json, "publicKey");
    message.endPoint = stringField(json, "endPoint");
    message.tryCount = integerField(json, "try");
    message.sessionId = stringField(json, "sessionId");
    message.sequence = numberField(json, "sequence");
    message.role = stringField(json, "role");
    message.handshakeGeneration = numberField(json, "handshakeGeneration");
    return message;
}

AwgPeerEventCapabilities AwgPeerEventCapabilities::fromMap(const base::Json& map) {
    std::int64_t version = 1;
    if (const base::Json* value = base::json::member(map, "protocolVersion"); value && value->is_number()) {
        // A number that does not fit also falls back to 1, and 2.9 reads as 2.
        version = truncated(*value).value_or(1);
    }
    std::set<std::string> features;
    if (const base::Json* list = base::json::member(map, "features"); list && list->is_array()) {
        for (const base::Json& element : *list) {
            // An element that is not a string is kept as its JSON text, so 7 becomes "7". The
            // replace handler stops dump from throwing on invalid UTF-8.
            features.insert(element.is_string() ? element.get<std::string>()
                                                : element.dump(-1, ' ', false, base::Json::error_handler_t::replace));
        }
    }
    return {version, std::move(features)};
}

bool AwgPeerEventCapabilities::supportsP2PV2() const {
    // The version alone is not enough: an engine reporting 2 but lacking one of these three
    // features is treated as not supporting it.
    return _protocolVersion >= 2 && containsAll(_features, {"peer_events_v2", "dynamic_peer_roaming", "handshake_established"});
}

bool AwgPeerEventCapabilities::supportsCandidateRemoval() const {
    // The feature name counts only on top of full V2 support, so a protocol 1 engine that lists it
    // still gets false. The route switch test below works the same way.
    return supportsP2PV2() && _features.contains("p2p_candidate_removal");
}

bool AwgPeerEventCapabilities::supportsAtomicP2PRouteSwitch() const {
    return supportsP2PV2() && _features.contains("atomic_p2p_route_switch");
}

bool AwgPeerMessageDecoder::isCapabilities(const ChatMessage& message) const {
    return message.type == chat_types::capabilities;
}

bool AwgPeerMessageDecoder::isPeerCallback(const ChatMessage& message) const {
    return message.type == chat_types::callback;
}

AwgPeerEventCapabilities AwgPeerMessageDecoder::parseCapabilities(const ChatMessage& message) const {
    return AwgPeerEventCapabilities::fromMap(bodyOf(message));
}

PeerStateMessage AwgPeerMessageDecoder::parsePeerCallback(const ChatMessage& message) const {
    return PeerStateMessage::fromJson(bodyOf(message));
}

}  // namespace lumvale
