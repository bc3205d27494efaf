#pragma once
// The DNS-leak test's replies and the outcome of a pass of marker lookups. The
// readers are lenient where the service may write a value loosely (a number as
// text, a missing field) and strict only where a wrong kind means the reply
// cannot be used.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

// Reply of the token request.
struct DnsLeakTokenResponse {
    static constexpr std::int64_t kDefaultProbes = 10;

    std::string token;
    std::string zone;
    std::int64_t probes = kDefaultProbes;

    // `json` must be an object (JsonTypeError otherwise).
    static DnsLeakTokenResponse fromJson(const base::Json& json);
};

// One address record: a row of the resolver list.
struct DnsLeakIpInfo {
    std::string ip;
    std::optional<std::string> asn;
    std::optional<std::string> org;
    std::optional<std::string> country;
    std::optional<std::string> hostname;

    static DnsLeakIpInfo fromJson(const base::Json& json);
    // "ip", "asn", "org", "country", "hostname" in this order, null where absent.
    base::Json toJson() const;
    bool operator==(const DnsLeakIpInfo&) const = default;
};

// Reply of the result request.
struct DnsLeakResultResponse {
    bool found = false;
    std::vector<DnsLeakIpInfo> resolvers;

    // `json` must be an object, and its `resolvers` a list when present
    // (JsonTypeError otherwise); entries that are not objects are skipped.
    static DnsLeakResultResponse fromJson(const base::Json& json);
};

// Stored and logged by name, in this order.
enum class DnsLeakVerdict { unknown, safe, leaked, inconclusive };

std::string_view dnsLeakVerdictName(DnsLeakVerdict verdict);
// The verdict whose name is the value's text, else none.
std::optional<DnsLeakVerdict> dnsLeakVerdictNamed(const base::Json& value);

// A JSON integer as it is; a text holding a whole decimal number parsed; anything
// else (a fraction such as 5.0, a flag) none.
std::optional<std::int64_t> dnsLeakIntegerOf(const base::Json& value);

// Outcome of one pass of marker lookups.
struct DnsLeakProbeResult {
    std::int64_t probes = 0;
    std::int64_t matched = 0;
    std::int64_t mismatched = 0;
    std::int64_t failed = 0;

    // Never unknown: an unanswered marker makes the pass inconclusive, any
    // other answer than the marker address a leak.
    DnsLeakVerdict verdict() const;
};

}  // namespace lumvale
