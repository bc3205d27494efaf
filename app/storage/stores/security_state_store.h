#pragma once
// The rate-limit locks of code entry for this environment: until when the
// access-code and the binding-code entries stay locked, in milliseconds since
// the Unix epoch (none: unlocked).
#include "app/storage/backends/string_storage_backend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class SecurityStateStore {
public:
    SecurityStateStore(std::shared_ptr<StringStorageBackend> preferences, std::string environment);

    const std::optional<std::int64_t>& accessCodeLockUntil() const { return _accessCodeLockUntil; }
    const std::optional<std::int64_t>& bindingCodeLockUntil() const { return _bindingCodeLockUntil; }

    // A stored lock that is not a decimal integer loads as unlocked.
    base::Future<void> load();
    base::Future<void> saveAccessCodeLockUntil(std::optional<std::int64_t> until);
    base::Future<void> saveBindingCodeLockUntil(std::optional<std::int64_t> until);
    // Both locks removed, concurrently.
    base::Future<void> clearRateLimitLocks();

private:
    std::shared_ptr<StringStorageBackend> _preferences;
    std::string _accessLockKey;
    std::string _bindingLockKey;
    std::optional<std::int64_t> _accessCodeLockUntil;
    std::optional<std::int64_t> _bindingCodeLockUntil;
};

}  // namespace lumvale
