/*
 * Reduces the tunnel address to one canonical text by splitting off the prefix, parsing the
 * address and ruling out the kinds a peer could not use.
 */
#include "app/awg/p2p/p2p_cloud_channel_ip.h"

#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"

#include <algorithm>

namespace lumvale {

std::optional<std::string> normalizeP2PCloudChannelIP(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    // The split parts are views into this string, so it has to outlive them.
    const std::string trimmed = text_util::trimmed(*text);
    const std::vector<std::string_view> parts = text_util::split(trimmed, '/');
    if (parts.size() > 2) return std::nullopt;
    if (parts[0].find('%') != std::string_view::npos) return std::nullopt;
    const std::optional<IpAddress> address = IpAddress::parse(parts[0]);
    if (!address || address->isLoopback() || address->isLinkLocal() || address->isMulticast()) return std::nullopt;
    const std::size_t length = address->isIpv4() ? 4 : 16;
    if (std::all_of(address->bytes(), address->bytes() + length, [](std::uint8_t b) { return b == 0; })) {
        return std::nullopt;
    }
    if (parts.size() == 2) {
        const std::optional<std::int64_t> prefix = text_util::parseDecimalInt64(parts[1]);
        if (!prefix || *prefix < 0 || *prefix > (address->isIpv4() ? 32 : 128)) return std::nullopt;
    }
    return address->toString();
}

}  // namespace lumvale
