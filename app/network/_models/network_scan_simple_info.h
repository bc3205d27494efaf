#pragma once
// The share information of a network.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

struct NetworkScanSimpleInfo {
    std::optional<std::string> networkId;
    std::optional<std::string> shareId;
    std::optional<std::string> networkName;
    std::optional<std::int64_t> shareExpireTime;
    std::optional<bool> joined;

    // Throws JsonTypeError on a member of the wrong kind ("shareExpireTime" is only
    // taken when it is an integer).
    static NetworkScanSimpleInfo fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const NetworkScanSimpleInfo&, const NetworkScanSimpleInfo&) = default;
};

}  // namespace lumvale
