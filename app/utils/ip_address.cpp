/*
 * Tries a text as an IPv4 literal first and as an IPv6 one second, then answers range questions
 * from the stored bytes.
 */
#include "app/utils/ip_address.h"

#include "app/utils/inet_text.h"

namespace lumvale {

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    // inet_pton reads up to the first NUL: a text with one inside is no literal.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(text);
    // Starts zeroed, so the twelve bytes an IPv4 address leaves unused stay zero and == can
    // compare the whole array.
    IpAddress address;
    if (inet_text::toBytes(false, terminated.c_str(), address._bytes)) {
        address._isIpv4 = true;
        return address;
    }
    if (inet_text::toBytes(true, terminated.c_str(), address._bytes)) return address;
    return std::nullopt;
}

std::string IpAddress::toString() const { return inet_text::fromBytes(!_isIpv4, _bytes); }

bool IpAddress::isLoopback() const {
    if (_isIpv4) return _bytes[0] == 127;
    for (int i = 0; i < 15; ++i) {
        if (_bytes[i] != 0) return false;
    }
    return _bytes[15] == 1;
}

bool IpAddress::isLinkLocal() const {
    if (_isIpv4) return _bytes[0] == 169 && _bytes[1] == 254;
    // The mask keeps the top two bits of the second byte: fe80 to febf match, fec0 does not.
    return _bytes[0] == 0xFE && (_bytes[1] & 0xC0) == 0x80;
}

bool IpAddress::isMulticast() const {
    if (_isIpv4) return _bytes[0] >= 224 && _bytes[0] <= 239;
    return _bytes[0] == 0xFF;
}

}  // namespace lumvale
