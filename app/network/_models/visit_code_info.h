#pragma once
// The result of posting an access code. Read leniently: values of another kind are
// converted where the rules allow, otherwise left absent; reading never fails.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

struct VisitCodeInfo {
    std::optional<bool> verifyResult;
    std::optional<bool> planExpired;
    std::optional<std::int64_t> lockTime;
    std::optional<bool> deviceLimitExceeded;
    std::optional<std::string> networkId;

    // Anything but an object (no payload at all) gives every field absent.
    static VisitCodeInfo fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const VisitCodeInfo&, const VisitCodeInfo&) = default;
};

}  // namespace lumvale
