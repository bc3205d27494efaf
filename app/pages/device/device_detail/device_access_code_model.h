#pragma once
// The device's dynamic access codes: one pending code, and one code shown as expired.
// Immutable values. Reading throws JsonTypeError only when a numeric member holds
// something other than a number; every other member reads leniently.
#include "base/async/clock.h"
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

struct DeviceAccessCodeModel {
    // Upper-case letters only, without separator.
    std::string code;
    // The name under which the client that uses the code will appear.
    std::string clientName;
    // End of validity, epoch milliseconds.
    std::int64_t expiresAtMs = 0;
    // Carried unchanged through copies and the cache.
    std::optional<std::int64_t> initialLifetimeSeconds;
    // The code's default validity when the control plane gave one (always >= 1).
    std::optional<std::int64_t> defaultExpirationMinutes;
    // The client name is the code's alias on the control plane.
    bool wasRenamed = false;
    // The name came from, or was saved to, the control plane.
    bool hasServerName = false;

    static DeviceAccessCodeModel fromJson(const base::Json& json);
    // code, clientName, expiresAtMs, then the two optional members only when set, then the flags.
    base::Json toJson() const;

    // Whole seconds left at `now`, rounded up; 0 once expired. A code is unexpired
    // while this is at least 1.
    std::int64_t remainingSeconds(base::Clock::WallTime now) const;

    // The value's text form as a decimal integer; none when null, unparsable or below 1.
    static std::optional<std::int64_t> parseDefaultExpirationMinutes(const base::Json& value);

    // The same code under a name now held by the control plane.
    DeviceAccessCodeModel copyWith(std::string newClientName) const;

    friend bool operator==(const DeviceAccessCodeModel&, const DeviceAccessCodeModel&) = default;
};

struct DeviceAccessCodeExpiryNotice {
    std::string code;
    // The user's name for the client; empty when none.
    std::string clientAlias;
    // Epoch milliseconds; 0 when the moment was not reported (always so for the control plane's notices).
    std::int64_t expiredAtMs = 0;

    static DeviceAccessCodeExpiryNotice fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const DeviceAccessCodeExpiryNotice&, const DeviceAccessCodeExpiryNotice&) = default;
};

}  // namespace lumvale
