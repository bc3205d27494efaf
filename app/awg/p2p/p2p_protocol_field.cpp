/*
 * Builds one log fragment about a JSON member: presence, type, filtered value, and sometimes a
 * hash and a length. The filter goes by field name; a text whose name is in none of the lists, or
 * which does not fit its list, becomes a placeholder. Type and length come from the raw value, so
 * they stay visible when the value is hidden.
 */
#include "app/awg/p2p/p2p_protocol_field.h"

#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"
#include "base/text/utf8_stream_decoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace lumvale {
namespace {

// In UTF-16 code units; a text of exactly 128 is still eligible.
constexpr std::size_t kMaxShownChars = 128;
constexpr std::array<std::string_view, 8> kAddressFields = {"ip",     "ipv6",      "publicIP",       "wanIP",
                                                            "cloudChannelIP", "serverIPv6", "serverPublicIP", "serverWanIP"};
constexpr std::array<std::string_view, 5> kPortFields = {"port", "publicPort", "wireGuardPort", "serverPublicPort",
                                                         "serverWireGuardPort"};
constexpr std::array<std::string_view, 5> kStatusFields = {"status", "peerStatus", "local", "networkStatus", "code"};
constexpr std::array<std::string_view, 2> kKeyFields = {"wireGuardPublicKey", "serverWireGuardPublicKey"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& set, std::string_view field) {
    return std::find(set.begin(), set.end(), field) != set.end();
}

std::string kind(const base::Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "bool";
    if (v.is_string()) return "string";
    if (v.is_number()) return "number";
    if (v.is_array()) return "list";
    if (v.is_object()) return "map";
    return "other";
}

// Tests the shape, not the range, so 99999 passes. The unsigned char parameter keeps isdigit
// defined for bytes above 127.
bool portDigits(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

base::Json shown(const base::Json& v, std::string_view field) {
    const base::Json redacted = "<redacted>";
    // The field name matters only for texts: null, booleans and finite numbers are shown under any
    // name.
    if (v.is_null() || v.is_boolean()) return v;
    // JSON cannot express NaN or infinity; dumped as they are, they would look like a real null.
    if (v.is_number()) return v.is_number_float() && !std::isfinite(v.get<double>()) ? redacted : v;
    if (!v.is_string()) return redacted;
    const std::string text = v.get<std::string>();
    if (base::Utf8StreamDecoder::utf16Length(text) > kMaxShownChars) return redacted;
    if (in(kAddressFields, field) && IpAddress::parse(text)) return v;
    if (in(kPortFields, field) && portDigits(text)) return v;
    if (in(kStatusFields, field)) return v;
    if (in(kKeyFields, field)) return "sha256:" + text_util::sha256Hex(text).substr(0, 16);
    return redacted;
}

}  // namespace

std::string p2pProtocolField(const base::Json& message, std::string_view field) {
    const std::string f(field);
    const base::Json* value = base::json::member(message, field);
    if (value == nullptr) return f + "Present=false " + f + "Type=missing";
    const base::Json s = shown(*value, field);
    // The replace handler keeps the dump from throwing on invalid UTF-8. Texts keep their quotes:
    // port "443" gives portValue="443" and, below, portChars=3.
    std::string fragment = f + "Present=true " + f + "Type=" + kind(*value) + " " + f + "Value=" +
                           s.dump(-1, ' ', false, base::Json::error_handler_t::replace);
    // A redacted address gets no hash, since the hash would be that of the placeholder.
    if (in(kAddressFields, field) && s.is_string() && s != "<redacted>") {
        fragment += " " + f + "Hash=" + text_util::sha256Hex(s.get<std::string>()).substr(0, 16);
    }
    if (value->is_string()) {
        fragment += " " + f + "Chars=" + std::to_string(base::Utf8StreamDecoder::utf16Length(value->get<std::string>()));
    }
    return fragment;
}

}  // namespace lumvale
