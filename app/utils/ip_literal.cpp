#include "app/utils/ip_literal.h"

#include "app/utils/ip_address.h"

namespace lumvale {

namespace ip_literal {

// One strict parser for the whole application: these are its yes/no forms.
bool isIpv4(std::string_view text) {
    const auto address = IpAddress::parse(text);
    return address && address->isIpv4();
}
bool isIpv6(std::string_view text) {
    const auto address = IpAddress::parse(text);
    return address && !address->isIpv4();
}

}  // namespace ip_literal

}  // namespace lumvale
