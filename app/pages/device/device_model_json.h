#pragma once
// Readers shared by the device pages' models, on top of model_json: the device records
// take texts in their text form and numbers truncated, as the control plane and the
// page caches write them.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale::device_json {

// The member when it is a text; "" when missing or null; any other kind throws JsonTypeError.
std::string textOrEmpty(const base::Json& object, std::string_view key);

// The member in its text form (a number as written, 42 or 5.0); "" when missing or null.
std::string textFormOrEmpty(const base::Json& object, std::string_view key);

// The member as a number truncated towards zero; none when missing or null. An integer
// is taken exactly (never through a real, so large epoch values keep every digit);
// any kind other than a number throws JsonTypeError.
std::optional<std::int64_t> truncatedNumber(const base::Json& object, std::string_view key);

// As truncatedNumber, 0 when missing or null.
std::int64_t truncatedNumberOrZero(const base::Json& object, std::string_view key);

// The member itself; a null when missing or when `object` is not an object.
const base::Json& memberOrNull(const base::Json& object, std::string_view key);

}  // namespace lumvale::device_json
