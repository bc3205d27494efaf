/*
 * Picks one private IPv4 address of this host to offer as its LAN address. getGateway stores the
 * event sink, then getLocalLanIp gathers candidates from the interface enumerator and passes them
 * to selectLocalLanIp, which ranks them by interface name alone. Two marker tables drive that
 * ranking, and within a rank the enumeration order decides.
 */
#include "app/awg/p2p/gateway_util.h"

#include "app/utils/ip_address.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>

namespace lumvale {
namespace {

// Matched anywhere in the name, so "tun" also covers "tun0" and "wg" covers "wg0". Selection
// consults this table before the preferred one, so "vEthernet" counts as virtual although it
// contains "ethernet".
constexpr std::array<std::string_view, 24> kVirtualMarkers = {
    "virtual", "vmware", "vbox", "virtualbox", "hyper-v", "vethernet", "docker", "wsl",   "tun",      "tap",     "utun",    "wg",
    "wireguard", "awg", "vpn", "ppp",      "bridge",  "veth",      "dummy",  "loopback", "isatap", "teredo", "bluetooth", "npcap",
};
constexpr std::array<std::string_view, 12> kPreferredMarkers = {
    "wi-fi", "wifi", "wlan", "wl", "en0", "en1", "eth", "ethernet", "局域网", "以太网", "无线", "本地连接",
};

// The markers are lower case, so "Wi-Fi" would miss without this; going through QString folds
// letters outside ASCII too.
std::string lower(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower().toStdString();
}

template <std::size_t N>
bool containsAny(const std::string& text, const std::array<std::string_view, N>& markers) {
    return std::any_of(markers.begin(), markers.end(),
                       [&](std::string_view m) { return text.find(m) != std::string::npos; });
}

// "en" and one or more digits, nothing else.
bool isEnNumbered(const std::string& name) {
    return name.size() > 2 && name.rfind("en", 0) == 0 &&
           std::all_of(name.begin() + 2, name.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool GatewayUtil::isPrivateIpv4(std::string_view text) {
    const auto address = IpAddress::parse(text);
    if (!address || !address->isIpv4()) return false;
    const std::uint8_t* b = address->bytes();
    return b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168);
}

bool GatewayUtil::isLikelyVirtualInterface(std::string_view name) { return containsAny(lower(name), kVirtualMarkers); }

bool GatewayUtil::isPreferredLanInterface(std::string_view name) {
    const std::string l = lower(name);
    // The table only knows "en0" and "en1"; the whole-name test adds names such as "en5" without a
    // bare "en" marker that would match inside unrelated names.
    return containsAny(l, kPreferredMarkers) || isEnNumbered(l);
}

std::vector<LocalLanIpCandidate> GatewayUtil::listLocalLanIpCandidates() const {
    std::vector<LocalLanIpCandidate> candidates;
    for (const P2PNetworkInterface& i : _interfaces.list()) {
        for (const std::string& text : i.addresses) {
            const auto address = IpAddress::parse(text);
            if (!address || !address->isIpv4() || address->isLoopback() || address->isLinkLocal() ||
                address->isMulticast() || !isPrivateIpv4(text)) {
                continue;
            }
            candidates.push_back({i.name, address->toString()});
        }
    }
    return candidates;
}

std::optional<std::string> GatewayUtil::selectLocalLanIp(const std::vector<LocalLanIpCandidate>& candidates) {
    const LocalLanIpCandidate* first = nullptr;
    const LocalLanIpCandidate* physical = nullptr;
    const LocalLanIpCandidate* preferred = nullptr;
    for (const auto& c : candidates) {
        if (!first) first = &c;
        // A virtual interface can fill only `first`, so its address is the last resort. With
        // docker0, foo0 and wlan0 in that order, first is docker0, physical is foo0 and preferred
        // is wlan0, which wins.
        if (isLikelyVirtualInterface(c.interfaceName)) continue;
        if (!physical) physical = &c;
        if (!preferred && isPreferredLanInterface(c.interfaceName)) preferred = &c;
    }
    if (preferred) return preferred->address;
    if (physical) return physical->address;
    if (first) return first->address;
    return std::nullopt;
}

std::optional<std::string> GatewayUtil::getLocalLanIp() const { return selectLocalLanIp(listLocalLanIpCandidates()); }

std::optional<std::string> GatewayUtil::getGateway(P2PWorkerEventSink events) {
    _events = std::move(events);
    try {
        auto address = getLocalLanIp();
        printAction("getGateway local LAN IP: " + address.value_or("null"));
        return address;
    } catch (const std::exception& e) {
        // A failed lookup is logged and then ends in the same empty result as a host without a
        // private address.
        printAction(std::string("getGateway() Error: ") + e.what());
    } catch (...) {
        printAction("getGateway() Error: unknown");
    }
    return std::nullopt;
}

void GatewayUtil::printAction(const std::string& line) const {
    if (!_events) return;
    _events({{"tag", "printLogToLocation"}, {"data", {{"module", "gateway_util"}, {"message", line}, {"persist", true}}}});
}

}  // namespace lumvale
