#pragma once
// The texts a product-picture lookup reads, each giving a picture address in one
// normalised form: the entry stored in the preferences store and the cloud's reply.
// Pure: any thread.
#include "base/async/clock.h"
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// A stored entry: {"url": address, "expires": milliseconds since 1970-01-01 UTC}.
struct DeviceImageEntry {
    // The validated "url"; none when it is missing or not a valid address.
    std::optional<std::string> address;
    // None when "expires" is missing or not a number; a number beyond the wall clock's
    // range gives its end (a far expiry stays valid, a far past one has expired).
    std::optional<base::Clock::WallTime> expiry;

    // None for a text that is not a JSON object.
    static std::optional<DeviceImageEntry> read(std::string_view text);
    // The stored text of `address` and `expiry`.
    static std::string write(const std::string& address, base::Clock::WallTime expiry);

    // The address in its normalised form when `value` is an http or https URI with a
    // host; otherwise none.
    static std::optional<std::string> pictureAddress(const std::string& value);
    // The validated "frontViewUrl" text of a product-picture reply's payload, or none.
    static std::optional<std::string> frontViewAddress(const base::Json& payload);
};

}  // namespace lumvale
