// Reading a what-is-my-IP answer; apart from the requests so that the fuzz target
// builds it without the HTTP client.
#include "app/pages/connection/hub/services/hub_device_ip_service.h"

#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"
#include "base/json.h"

namespace lumvale {

namespace {

// The longest textual IPv6 address.
constexpr std::size_t kMaxAddressLength = 45;

}  // namespace

std::optional<std::string> _normalizeParsedExitIp(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string whole = text_util::trimmed(*text);
    if (whole.empty()) return std::nullopt;
    const std::string line = text_util::trimmed(std::string_view(whole).substr(0, whole.find_first_of("\r\n")));
    if (line.empty() || line.size() > kMaxAddressLength) return std::nullopt;
    if (!IpAddress::parse(line)) return std::nullopt;
    return line;
}

// An object without a usable "ip" gives none; its text is not tried as an address.
std::optional<std::string> parseHubDeviceIpResponse(const std::optional<std::string>& body) {
    if (!body) return std::nullopt;
    const std::string text = text_util::trimmed(*body);
    if (text.empty()) return std::nullopt;
    // Parses without exceptions: a bare address is not valid JSON, comes back as discarded and is
    // read as plain text below.
    const base::Json decoded = base::Json::parse(text, nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object()) return _normalizeParsedExitIp(text);
    const auto ip = decoded.find("ip");
    if (ip == decoded.end() || ip->is_null()) return std::nullopt;
    // The replace handler keeps dump from throwing on invalid UTF-8 inside a member that is not a
    // string.
    const std::string member = ip->is_string() ? ip->get<std::string>() : ip->dump(-1, ' ', false, base::Json::error_handler_t::replace);
    return _normalizeParsedExitIp(text_util::trimmed(member));
}

}  // namespace lumvale
