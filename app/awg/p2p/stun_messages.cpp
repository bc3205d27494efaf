/*
 * Decodes the relay's reply in strict steps, UTF-8, then JSON object, then two text members, and
 * raises StunFormatError at the first that fails.
 */
#include "app/awg/p2p/stun_messages.h"

#include "base/text/utf8_stream_decoder.h"

namespace lumvale {
namespace {

// A number is refused too: "clientPort" must arrive as "51820", not 51820.
std::string textMember(const base::Json& object, const char* key) {
    const base::Json* value = base::json::member(object, key);
    if (value == nullptr || !value->is_string()) throw StunFormatError(std::string("Mapping reply without text ") + key);
    return value->get<std::string>();
}

}  // namespace

StunResponse StunResponse::decode(std::string_view datagram) {
    std::string text;
    base::Utf8StreamDecoder decoder;
    if (!decoder.feed(datagram, text) || !decoder.finish()) throw StunFormatError("Mapping reply is not UTF-8");
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // line checks.
    const base::Json json = base::Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw StunFormatError("Mapping reply is not a JSON object");
    return {textMember(json, "clientIP"), textMember(json, "clientPort")};
}

}  // namespace lumvale
