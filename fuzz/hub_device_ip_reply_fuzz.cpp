// Arbitrary bytes as a what-is-my-IP service's answer: reading it never crashes,
// and every address it gives is a strict IPv4 or IPv6 literal of at most 45
// characters, with nothing around it.
#include "app/pages/connection/hub/services/hub_device_ip_service.h"
#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> address = lumvale::parseHubDeviceIpResponse(body);
    if (!address) return 0;
    if (address->empty() || address->size() > 45) std::abort();
    if (lumvale::text_util::trimmed(*address) != *address) std::abort();
    if (!lumvale::IpAddress::parse(*address)) std::abort();
    return 0;
}
