#pragma once
// The host's LAN ranges and the route edits of a tunnel configuration that
// depend on them: LAN capture routes for peers that carry the default route,
// and host routes for the tunnel's own services.
//
// The configuration edits are pure functions that work on a copy and skip a
// malformed address item by item. The LAN lookups keep their last answer for
// 15 s and share a lookup in flight; they belong to the UI thread.
#include "app/awg/bypass/network_info.h"
#include "app/network/_models/net_config.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvale {

// An IPv4 range; the address is always masked with the prefix.
class Ipv4Cidr {
public:
    Ipv4Cidr(std::uint32_t address, int prefixLength);

    // "a.b.c.d/p" with blanks around it; 192.168.1.77/24 reads as 192.168.1.0/24.
    static std::optional<Ipv4Cidr> tryParse(std::string_view text);
    static std::uint32_t mask(int prefixLength);

    std::uint32_t address() const { return _address; }
    int prefixLength() const { return _prefixLength; }

    // The two halves; only for a prefix below 32.
    std::pair<Ipv4Cidr, Ipv4Cidr> split() const;
    bool containsCidr(const Ipv4Cidr& other) const;
    bool overlaps(const Ipv4Cidr& other) const;
    std::string toString() const;

    friend bool operator==(const Ipv4Cidr&, const Ipv4Cidr&) = default;

private:
    std::uint32_t _address;
    int _prefixLength;
};

// The fewest ranges, in address order, that cover `cidr` without `excluded`.
std::vector<Ipv4Cidr> subtractIpv4Cidr(const Ipv4Cidr& cidr, const Ipv4Cidr& excluded);

class LanBypassRouteUtil {
public:
    // A kept answer is fresh while its age is at most this.
    static constexpr std::chrono::microseconds kFreshFor{15'000'000};

    // `logVpnCode` writes a diagnostic code record with the tag "VPN" that
    // stays out of the log file.
    LanBypassRouteUtil(engine::BinaryMessenger& messenger, NetworkInfo& networkInfo, base::Clock& clock,
                       std::function<void(const std::string&)> logVpnCode);

    // The host's LAN ranges as CIDR texts. Never fails because of the host's
    // channel or the network information: they count as nothing found.
    base::Future<std::vector<std::string>> currentLanCidrs(bool forceRefresh, bool allowStaleCache = false);
    // One LAN range: the Wi-Fi range, else the first of the host's list.
    base::Future<std::optional<std::string>> currentLanCidr(bool forceRefresh);

    // The ranges of the host channel's list (JSON text) of LAN addresses,
    // without tunnel adapters, non-hardware ones and non-private addresses.
    static std::vector<std::string> parseWindowsLanCidrs(std::string_view jsonText);
    // Adds each LAN range as two halves, with the excluded hosts cut out, to
    // every peer that routes 0.0.0.0/0.
    static NetConfig withStrictGlobalLanCaptures(const NetConfig& config, const std::vector<std::string>& lanCidrs,
                                                 const std::vector<std::string>& excludedHosts);
    static NetConfig withGlobalLanCaptures(const NetConfig& config, const std::vector<std::string>& captures);
    // Adds a /32 route for each IPv4 host the cloud peer does not route yet.
    static NetConfig withTunnelServiceRoutes(const NetConfig& config,
                                             const std::vector<std::optional<std::string>>& hosts);

    static std::optional<std::string> _cidrFromIpAndPrefix(const std::optional<std::string>& ip,
                                                           std::optional<std::int64_t> prefix);
    static std::optional<std::string> _cidrFromIpAndMask(const std::optional<std::string>& ip,
                                                         const std::optional<std::string>& mask);
    static std::optional<int> _prefixFromMask(const std::optional<std::string>& mask);
    static std::optional<std::string> _ipv4Host(const std::optional<std::string>& text);

private:
    // A kept answer with its time, and the lookup now running for it.
    template <class Value, class Result>
    struct Kept {
        std::optional<Value> value;
        base::Clock::WallTime at;
        base::Future<Result> inFlight;
        int inFlightId = 0;  // which lookup inFlight is; 0 while none runs
        int lastLookupId = 0;
    };

    // Drops a kept answer older than 15 s.
    template <class Value, class Result>
    std::optional<Value> keptIfFresh(Kept<Value, Result>& kept) const;

    base::Future<std::vector<std::string>> runLanCidrsLookup(bool forceRefresh, int lookupId);
    base::Future<std::optional<std::string>> runLanCidrLookup(int lookupId);
    base::Future<std::vector<std::string>> _lookupCurrentLanCidrs(bool forceRefresh);
    base::Future<std::vector<std::string>> _currentLanCidrsFromWindows();
    base::Future<std::optional<std::string>> _lookupCurrentLanCidr();
    base::Future<std::optional<std::string>> _currentLanCidrFromNetworkInfo();

    engine::MethodChannel _lanChannel;
    NetworkInfo& _networkInfo;
    base::Clock& _clock;
    std::function<void(const std::string&)> _logVpnCode;
    Kept<std::vector<std::string>, std::vector<std::string>> _lanCidrs;
    Kept<std::string, std::optional<std::string>> _lanCidr;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
