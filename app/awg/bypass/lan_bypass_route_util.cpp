/*
 * Finds the IPv4 networks this computer is attached to and rewrites allowed IPs so that LAN ranges
 * or single hosts are routed into the tunnel. Lookups use the Windows channel and the network
 * information service; the list lookup asks Windows first, the single lookup asks the other first,
 * and each falls back on the rest. Results are kept for a while and a running lookup is shared
 * between callers. The rewriting functions need none of that: they work on a copy of the
 * configuration and append to its routes.
 */
#include "app/awg/bypass/lan_bypass_route_util.h"

#include "app/utils/text_util.h"
#include "base/async/uncaught.h"
#include "base/json.h"
#include "runner/lan_bypass_channel.h"
#include "tunnel_plugin/encodable_json.h"

#include <algorithm>
#include <exception>

namespace lumvale {
namespace {

std::optional<std::uint32_t> ipv4ToInt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string trimmed = text_util::trimmed(*text);
    const auto parts = text_util::split(trimmed, '.');
    if (parts.size() != 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::string_view part : parts) {
        const auto octet = text_util::parseDecimalInt64(part);
        if (!octet || *octet < 0 || *octet > 255) return std::nullopt;
        value = (value << 8) | static_cast<std::uint32_t>(*octet);
    }
    return value;
}

std::string ipv4Text(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// AllowedIPs split at ",", trimmed, empty items dropped.
std::vector<std::string> routesOf(const std::optional<std::string>& allowedIps) {
    std::vector<std::string> routes;
    if (!allowedIps) return routes;
    for (std::string_view item : text_util::split(*allowedIps, ',')) {
        std::string route = text_util::trimmed(item);
        if (!route.empty()) routes.push_back(std::move(route));
    }
    return routes;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Each text parsed and written back in text form; unparsable texts and repeats dropped.
std::vector<std::string> normalizeLanCidrs(const std::vector<std::string>& texts) {
    std::vector<std::string> normalized;
    for (const std::string& text : texts) {
        const auto cidr = Ipv4Cidr::tryParse(text);
        if (cidr && !contains(normalized, cidr->toString())) normalized.push_back(cidr->toString());
    }
    return normalized;
}

// The markers are lower case and the search is exact, so the caller must lower-case the name
// first.
bool looksLikeTunnelInterface(const std::string& name) {
    for (const char* marker : {"vpn", "wireguard", "wintun", "utun", "tunnel", "lumvale"}) {
        if (name.find(marker) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> hostRoute(const std::optional<std::string>& text) {
    const auto host = LanBypassRouteUtil::_ipv4Host(text);
    if (!host) return std::nullopt;
    return *host + "/32";
}

bool routesContainHost(const std::vector<std::string>& routes, const std::string& route) {
    const auto host = Ipv4Cidr::tryParse(route);
    if (!host) return false;
    for (const std::string& text : routes) {
        const auto covering = Ipv4Cidr::tryParse(text.find('/') == std::string::npos ? text + "/32" : text);
        if (covering && covering->containsCidr(*host)) return true;
    }
    return false;
}

}  // namespace

// Clearing the host bits here is an invariant that containsCidr relies on, and it gives equal
// networks equal text.
Ipv4Cidr::Ipv4Cidr(std::uint32_t address, int prefixLength)
    : _address(address & mask(prefixLength)), _prefixLength(prefixLength) {}

std::uint32_t Ipv4Cidr::mask(int prefixLength) {
    // Prefix 0 needs its own answer because shifting a 32-bit value by 32 is undefined. For /24
    // the last line computes 256 - 1 = 255 and inverts it to 255.255.255.0.
    if (prefixLength <= 0) return 0;
    return prefixLength >= 32 ? 0xffffffffu : ~((1u << (32 - prefixLength)) - 1);
}

std::optional<Ipv4Cidr> Ipv4Cidr::tryParse(std::string_view text) {
    const std::string trimmed = text_util::trimmed(text);
    const auto parts = text_util::split(trimmed, '/');
    // The prefix is required; a bare address is refused, so callers with a host must add "/32"
    // themselves.
    if (parts.size() != 2) return std::nullopt;
    const auto address = ipv4ToInt(std::string(parts[0]));
    const auto prefix = text_util::parseDecimalInt64(parts[1]);
    if (!address || !prefix || *prefix < 0 || *prefix > 32) return std::nullopt;
    return Ipv4Cidr(*address, static_cast<int>(*prefix));
}

std::pair<Ipv4Cidr, Ipv4Cidr> Ipv4Cidr::split() const {
    const int half = _prefixLength + 1;
    return {Ipv4Cidr(_address, half), Ipv4Cidr(_address + (1u << (31 - _prefixLength)), half)};
}

bool Ipv4Cidr::containsCidr(const Ipv4Cidr& other) const {
    // The other block must be at least as narrow, and cut to this prefix it must give this
    // network.
    return other._prefixLength >= _prefixLength && (other._address & mask(_prefixLength)) == _address;
}

// Two CIDR blocks are either nested or disjoint, so checking both directions finds every overlap.
bool Ipv4Cidr::overlaps(const Ipv4Cidr& other) const { return containsCidr(other) || other.containsCidr(*this); }

std::string Ipv4Cidr::toString() const { return ipv4Text(_address) + "/" + std::to_string(_prefixLength); }

std::vector<Ipv4Cidr> subtractIpv4Cidr(const Ipv4Cidr& cidr, const Ipv4Cidr& excluded) {
    if (!cidr.overlaps(excluded)) return {cidr};
    if (excluded.containsCidr(cidr) || cidr.prefixLength() == 32) return {};
    const auto [first, second] = cidr.split();
    std::vector<Ipv4Cidr> rest = subtractIpv4Cidr(first, excluded);
    for (const Ipv4Cidr& piece : subtractIpv4Cidr(second, excluded)) rest.push_back(piece);
    return rest;
}

std::optional<std::string> LanBypassRouteUtil::_ipv4Host(const std::optional<std::string>& text) {
    if (!text || text_util::isBlank(*text)) return std::nullopt;
    const std::string trimmed = text_util::trimmed(*text);
    std::string host = text_util::trimmed(std::string_view(trimmed).substr(0, trimmed.find('/')));
    // Two or more colons mean IPv6, which has to be ruled out before the text is cut at its first
    // colon as if a port followed.
    if (std::count(host.begin(), host.end(), ':') >= 2) return std::nullopt;
    host = text_util::trimmed(std::string_view(host).substr(0, host.find(':')));
    if (!ipv4ToInt(host)) return std::nullopt;
    return host;
}

std::optional<int> LanBypassRouteUtil::_prefixFromMask(const std::optional<std::string>& mask) {
    const auto bits = ipv4ToInt(mask);
    if (!bits) return std::nullopt;
    int prefix = 0;
    bool clearSeen = false;
    for (int bit = 31; bit >= 0; --bit) {
        const bool set = ((*bits >> bit) & 1u) != 0;
        if (set && clearSeen) return std::nullopt;
        if (set) ++prefix;
        else clearSeen = true;
    }
    return prefix;
}

std::optional<std::string> LanBypassRouteUtil::_cidrFromIpAndPrefix(const std::optional<std::string>& ip,
                                                                    std::optional<std::int64_t> prefix) {
    // Prefix 0 is refused because it would make the whole address space a LAN.
    if (!ip || !prefix || *prefix < 1 || *prefix > 32) return std::nullopt;
    const auto address = ipv4ToInt(ip);
    if (!address) return std::nullopt;
    const std::uint32_t first = *address >> 24;
    const std::uint32_t second = (*address >> 16) & 0xff;
    const bool privateOrLinkLocal = first == 10 || (first == 172 && second >= 16 && second <= 31) ||
                                    (first == 192 && second == 168) || (first == 169 && second == 254);
    if (!privateOrLinkLocal) return std::nullopt;
    return Ipv4Cidr(*address, static_cast<int>(*prefix)).toString();
}

std::optional<std::string> LanBypassRouteUtil::_cidrFromIpAndMask(const std::optional<std::string>& ip,
                                                                  const std::optional<std::string>& mask) {
    const auto prefix = _prefixFromMask(mask);
    return _cidrFromIpAndPrefix(ip, prefix ? std::optional<std::int64_t>(*prefix) : std::nullopt);
}

std::vector<std::string> LanBypassRouteUtil::parseWindowsLanCidrs(std::string_view jsonText) {
    std::vector<std::string> cidrs;
    const std::optional<base::Json> decoded = base::json::parse(jsonText);
    if (!decoded) return cidrs;
    // A lone object is wrapped in an array so that one loop handles both shapes of input.
    const base::Json entries = decoded->is_array() ? *decoded : base::Json::array({*decoded});
    for (const base::Json& entry : entries) {
        if (!entry.is_object()) continue;
        if (base::json::boolean(entry, "HardwareInterface") == false) continue;
        const std::string name = text_util::asciiLower(base::json::string(entry, "InterfaceAlias").value_or("")) +
                                 " " +
                                 text_util::asciiLower(base::json::string(entry, "InterfaceDescription").value_or(""));
        // A tunnel's own network must not pass for a LAN, so adapters are also judged by alias and
        // description.
        if (looksLikeTunnelInterface(name)) continue;
        std::optional<std::int64_t> prefix = base::json::integer(entry, "PrefixLength");
        // The length may come as a number or as text. Text that is not a number leaves no prefix,
        // and the entry is dropped.
        if (const auto text = base::json::string(entry, "PrefixLength")) prefix = text_util::parseDecimalInt64(*text);
        const auto cidr = _cidrFromIpAndPrefix(base::json::string(entry, "IPAddress"), prefix);
        if (cidr && !contains(cidrs, *cidr)) cidrs.push_back(*cidr);
    }
    return cidrs;
}

NetConfig LanBypassRouteUtil::withStrictGlobalLanCaptures(const NetConfig& config,
                                                          const std::vector<std::string>& lanCidrs,
                                                          const std::vector<std::string>& excludedHosts) {
    std::vector<Ipv4Cidr> excluded;
    for (const std::string& host : excludedHosts) {
        const auto route = hostRoute(host);
        // Hosts that are not IPv4 addresses are skipped and so cut nothing out of the captures.
        if (const auto cidr = route ? Ipv4Cidr::tryParse(*route) : std::nullopt) excluded.push_back(*cidr);
    }
    std::vector<std::string> captures;
    for (const std::string& text : lanCidrs) {
        const auto lan = Ipv4Cidr::tryParse(text);
        if (!lan) continue;
        std::vector<Ipv4Cidr> pieces{*lan};
        // The halves are one bit longer than the LAN's own route, so longest-prefix routing
        // prefers them to it. A /32 cannot be halved and is used as it is.
        if (lan->prefixLength() < 32) {
            const auto [first, second] = lan->split();
            pieces = {first, second};
        }
        for (const Ipv4Cidr& host : excluded) {
            if (pieces.empty()) break;
            std::vector<Ipv4Cidr> rest;
            for (const Ipv4Cidr& piece : pieces) {
                for (const Ipv4Cidr& kept : subtractIpv4Cidr(piece, host)) rest.push_back(kept);
            }
            pieces = std::move(rest);
        }
        for (const Ipv4Cidr& piece : pieces) {
            if (!contains(captures, piece.toString())) captures.push_back(piece.toString());
        }
    }
    return withGlobalLanCaptures(config, captures);
}

NetConfig LanBypassRouteUtil::withGlobalLanCaptures(const NetConfig& config, const std::vector<std::string>& captures) {
    NetConfig copy = config.deepCopy();
    const std::vector<std::string> normalized = normalizeLanCidrs(captures);
    // Without usable captures or peers the copy goes back with its route text untouched.
    if (normalized.empty() || !copy.peers) return copy;
    for (Peers& peer : *copy.peers) {
        std::vector<std::string> routes = routesOf(peer.allowedIps);
        // Captures matter where a peer takes all IPv4 traffic; a peer with narrower routes keeps
        // them as they are.
        if (!contains(routes, "0.0.0.0/0")) continue;
        for (const std::string& capture : normalized) {
            if (!contains(routes, capture)) routes.push_back(capture);
        }
        peer.allowedIps = text_util::join(routes, ", ");
    }
    return copy;
}

NetConfig LanBypassRouteUtil::withTunnelServiceRoutes(const NetConfig& config,
                                                      const std::vector<std::optional<std::string>>& hosts) {
    NetConfig copy = config.deepCopy();
    if (!copy.getCloudPeer()) return copy;
    // A reference into the copy, so the caller's configuration does not change. The edit goes to
    // the first peer.
    Peers& cloud = copy.peers->front();
    std::vector<std::string> routes = routesOf(cloud.allowedIps);
    bool changed = false;
    for (const auto& host : hosts) {
        const auto route = hostRoute(host);
        if (!route || routesContainHost(routes, *route)) continue;
        routes.push_back(*route);
        changed = true;
    }
    // Joining would also even out the spacing, so the text is rewritten only when a route was
    // added.
    if (changed) cloud.allowedIps = text_util::join(routes, ", ");
    return copy;
}

LanBypassRouteUtil::LanBypassRouteUtil(engine::BinaryMessenger& messenger, NetworkInfo& networkInfo,
                                       base::Clock& clock, std::function<void(const std::string&)> logVpnCode)
    : _lanChannel(messenger, runner::kLanBypassChannel),
      _networkInfo(networkInfo),
      _clock(clock),
      _logVpnCode(std::move(logVpnCode)) {}

template <class Value, class Result>
std::optional<Value> LanBypassRouteUtil::keptIfFresh(Kept<Value, Result>& kept) const {
    if (!kept.value) return std::nullopt;
    // The age is cut to whole microseconds, and an age equal to the limit still counts as fresh.
    if (std::chrono::duration_cast<std::chrono::microseconds>(_clock.now() - kept.at) <= kFreshFor) return kept.value;
    // Expiry removes the value itself, so a later call that accepts stale results no longer finds
    // it.
    kept.value.reset();
    return std::nullopt;
}

base::Future<std::vector<std::string>> LanBypassRouteUtil::currentLanCidrs(bool forceRefresh, bool allowStaleCache) {
    // A forced refresh skips the kept value and does not join a running lookup either; it starts
    // its own.
    if (!forceRefresh) {
        if (allowStaleCache && _lanCidrs.value) return base::Future<std::vector<std::string>>::value(*_lanCidrs.value);
        if (auto fresh = keptIfFresh(_lanCidrs)) return base::Future<std::vector<std::string>>::value(*fresh);
        if (_lanCidrs.inFlightId != 0) return _lanCidrs.inFlight;
    }
    const int lookupId = ++_lanCidrs.lastLookupId;
    // Set before the coroutine starts, so that a lookup which ends at once can clear it again; set
    // afterwards, it would mark a finished lookup as running. Zero means that none is running.
    _lanCidrs.inFlightId = lookupId;
    _lanCidrs.inFlight = runLanCidrsLookup(forceRefresh, lookupId);
    return _lanCidrs.inFlight;
}

base::Future<std::vector<std::string>> LanBypassRouteUtil::runLanCidrsLookup(bool forceRefresh, int lookupId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::vector<std::string> found;
    try {
        found = normalizeLanCidrs(co_await _lookupCurrentLanCidrs(forceRefresh));
    } catch (...) {
        // Just the newest lookup may clear the mark. If a forced refresh started number 2 while 1
        // was running, the end of 1 must leave the mark for 2. A failure keeps the stored value
        // and reaches everyone sharing the future.
        if (alive && _lanCidrs.inFlightId == lookupId) _lanCidrs.inFlightId = 0;
        throw;
    }
    if (!alive) co_return found;
    // An empty list is stored too, so "no LAN found" is also the answer until it expires.
    _lanCidrs.value = found;
    _lanCidrs.at = _clock.now();
    if (_lanCidrs.inFlightId == lookupId) _lanCidrs.inFlightId = 0;
    co_return found;
}

base::Future<std::optional<std::string>> LanBypassRouteUtil::currentLanCidr(bool forceRefresh) {
    if (!forceRefresh) {
        // There is no stale option here: an expired value leads to a running or a new lookup.
        if (auto fresh = keptIfFresh(_lanCidr)) return base::Future<std::optional<std::string>>::value(*fresh);
        if (_lanCidr.inFlightId != 0) return _lanCidr.inFlight;
    }
    const int lookupId = ++_lanCidr.lastLookupId;
    _lanCidr.inFlightId = lookupId;
    _lanCidr.inFlight = runLanCidrLookup(lookupId);
    return _lanCidr.inFlight;
}

base::Future<std::optional<std::string>> LanBypassRouteUtil::runLanCidrLookup(int lookupId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::optional<std::string> found;
    try {
        found = co_await _lookupCurrentLanCidr();
    } catch (...) {
        if (alive && _lanCidr.inFlightId == lookupId) _lanCidr.inFlightId = 0;
        throw;
    }
    if (!alive) co_return found;
    // Unlike the list, an absent result is not stored: the next call looks again, and a value kept
    // earlier stays until it expires.
    if (found) {
        _lanCidr.value = found;
        _lanCidr.at = _clock.now();
    }
    if (_lanCidr.inFlightId == lookupId) _lanCidr.inFlightId = 0;
    co_return found;
}

base::Future<std::vector<std::string>> LanBypassRouteUtil::_lookupCurrentLanCidrs(bool forceRefresh) {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::vector<std::string> windows = co_await _currentLanCidrsFromWindows();
    // Also stops when the object is gone, since the fallback would use its members.
    if (!windows.empty() || !alive) co_return windows;
    // Goes through the cached single lookup, so it can use a fresh value or join a lookup already
    // running; a forced refresh is passed on.
    const std::optional<std::string> single = co_await currentLanCidr(forceRefresh);
    co_return single ? std::vector<std::string>{*single} : std::vector<std::string>{};
}

base::Future<std::vector<std::string>> LanBypassRouteUtil::_currentLanCidrsFromWindows() {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const engine::EncodableValue reply = co_await _lanChannel.invokeMethod("getCurrentLanAddresses");
        // A null reply is read as an empty list.
        co_return parseWindowsLanCidrs(reply.isNull() ? "[]" : jsonFromEncodable(reply).dump());
    } catch (...) {
        failure = std::current_exception();
    }
    // The error ends here as a log entry and an empty list, which lets the caller go on to its
    // other source.
    if (alive) _logVpnCode("LanBypassRouteUtil: Windows LAN lookup failed: " + std::string(base::describeException(failure)));
    co_return std::vector<std::string>{};
}

base::Future<std::optional<std::string>> LanBypassRouteUtil::_lookupCurrentLanCidr() {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::optional<std::string> wifi = co_await _currentLanCidrFromNetworkInfo();
    if (wifi || !alive) co_return wifi;
    const std::vector<std::string> windows = co_await _currentLanCidrsFromWindows();
    // With several LANs, the first one in the channel's order is taken.
    co_return windows.empty() ? std::nullopt : std::optional<std::string>(windows.front());
}

base::Future<std::optional<std::string>> LanBypassRouteUtil::_currentLanCidrFromNetworkInfo() {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const std::optional<std::string> ip = co_await _networkInfo.getWifiIP();
        // The object may have gone during the first wait, and the next call needs a member.
        if (!alive) co_return std::nullopt;
        const std::optional<std::string> mask = co_await _networkInfo.getWifiSubmask();
        // A missing address, a missing mask or an address outside the private and link-local
        // ranges gives none, and the caller then asks Windows.
        co_return _cidrFromIpAndMask(ip, mask);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) _logVpnCode("LanBypassRouteUtil: network information lookup failed: " + std::string(base::describeException(failure)));
    co_return std::nullopt;
}

}  // namespace lumvale
