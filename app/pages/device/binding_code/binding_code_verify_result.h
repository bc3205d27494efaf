#pragma once
// The control plane's answer to a binding code: whether the code was accepted and,
// after too many wrong codes, for how many seconds the entry is locked. An immutable
// value; reading never throws: what cannot be read counts as accepted and unlocked.
#include "base/json.h"

#include <cstdint>
#include <optional>

namespace lumvale {

struct BindingCodeVerifyResult {
    bool verifyResult = true;
    std::optional<std::int64_t> lockTime;

    // "verifyResult" by `_asBool` (none: true); "lockTime" an integer, a number
    // truncated, or a trimmed text of an integer; anything else none.
    static BindingCodeVerifyResult fromJson(const base::Json& json);
    // A bool; a number (true unless 0); "true"/"1" and "false"/"0" after trimming and
    // in any case; none otherwise.
    static std::optional<bool> _asBool(const base::Json& value);

    friend bool operator==(const BindingCodeVerifyResult&, const BindingCodeVerifyResult&) = default;
};

}  // namespace lumvale
