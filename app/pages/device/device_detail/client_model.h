#pragma once
// One client of a device: a computer or phone that joined through it. An immutable
// value; reading throws JsonTypeError when a required text is missing or not a text,
// or when the access time is neither an integer nor null.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

struct ClientModel {
    std::string secondaryId;
    std::string name;
    // Passed back unchanged when the client is removed.
    std::string secondaryType;
    // Last access, epoch milliseconds.
    std::optional<std::int64_t> latestAccessTime;
    // "001" means connected; every other value means not connected.
    std::string connectStatus;

    static ClientModel fromJson(const base::Json& json);
    // The five keys in field order.
    base::Json toJson() const;

    friend bool operator==(const ClientModel&, const ClientModel&) = default;
};

}  // namespace lumvale
