/*
 * Reduces an endpoint text to one comparable spelling, or to nothing. normalizeP2PEndpoint trims
 * the text, splits host from port, lower-cases and checks the host, rewrites an IPv6 host from its
 * parsed address and has isValidPort judge the port. A step that fails ends the call with none, so
 * a caller never gets a partly normalized value.
 */
#include "app/awg/p2p/p2p_endpoint.h"

#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"

#include <algorithm>

namespace lumvale {
namespace {

// Bytes that would let a host change the meaning of a UAPI line.
bool isUnsafeHostByte(unsigned char c) { return c <= 0x20 || c == 0x7f || c == '='; }

bool isValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // At most five digits reach this line, so stoi can neither throw nor overflow: 99999 parses
    // and then fails the range below.
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

}  // namespace

std::optional<std::string> normalizeP2PEndpoint(std::optional<std::string_view> endpoint) {
    if (!endpoint) return std::nullopt;
    const std::string text = text_util::trimmed(*endpoint);
    if (text.empty()) return std::nullopt;

    std::string_view host;
    std::string_view port;
    const std::string_view view(text);
    if (view.front() == '[') {
        const std::size_t close = view.find(']');
        // The brackets must hold something and be followed by a colon and a port: in "[::1]:80"
        // close is 4 and the port starts at 6.
        if (close == std::string_view::npos || close < 2 || close + 2 >= view.size() || view[close + 1] != ':') {
            return std::nullopt;
        }
        host = view.substr(1, close - 1);
        port = view.substr(close + 2);
    } else {
        // The last colon separates the port, so an unbracketed "2001:db8::1:443" gives host
        // 2001:db8::1 and port 443, and leaves with brackets added.
        const std::size_t colon = view.rfind(':');
        if (colon == std::string_view::npos || colon < 1 || colon + 1 >= view.size()) return std::nullopt;
        host = view.substr(0, colon);
        port = view.substr(colon + 1);
    }

    std::string normalHost = text_util::asciiLower(text_util::trimmed(host));
    if (normalHost.empty()) return std::nullopt;
    if (std::any_of(normalHost.begin(), normalHost.end(),
                    [](char c) { return isUnsafeHostByte(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    if (const auto address = IpAddress::parse(normalHost); address && !address->isIpv4()) {
        normalHost = address->toString();
    }
    const std::string normalPort = text_util::trimmed(port);
    if (!isValidPort(normalPort)) return std::nullopt;

    if (normalHost.find(':') != std::string::npos) return "[" + normalHost + "]:" + normalPort;
    return normalHost + ":" + normalPort;
}

}  // namespace lumvale
