#pragma once
// A parsed IPv4 or IPv6 address: strict literals only (inet_pton: no "127.1", no blanks,
// no zone), printed in the canonical text form (inet_ntop).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class IpAddress {
public:
    static std::optional<IpAddress> parse(std::string_view text);

    bool isIpv4() const { return _isIpv4; }
    // Four bytes for IPv4, sixteen for IPv6.
    const std::uint8_t* bytes() const { return _bytes.data(); }
    std::string toString() const;

    bool isLoopback() const;    // 127.0.0.0/8, ::1
    bool isLinkLocal() const;   // 169.254.0.0/16, fe80::/10
    bool isMulticast() const;   // 224.0.0.0/4, ff00::/8

    friend bool operator==(const IpAddress&, const IpAddress&) = default;

private:
    IpAddress() = default;

    bool _isIpv4 = false;
    std::array<std::uint8_t, 16> _bytes{};
};

}  // namespace lumvale
