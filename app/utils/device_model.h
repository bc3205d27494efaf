#pragma once
// The device model of a record that may carry it under two keys ("model", "deviceModel").
#include "base/json.h"

#include <optional>
#include <string>

namespace lumvale {

// The first of the two values that is a text with non-blank content, trimmed; none when
// neither is. Pass a null Json for a missing key.
std::optional<std::string> resolveDeviceModel(const base::Json& first, const base::Json& second);

}  // namespace lumvale
