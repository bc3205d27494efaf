#pragma once
// Raw access to what an earlier version of the application left behind: typed
// preference values and unencrypted secure-storage texts under the old keys.
// Used only to detect and migrate that data.
#include "app/storage/backends/preferences_file.h"
#include "app/storage/backends/secure_storage_driver.h"
#include "base/async/future.h"
#include "base/json.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lumvale {

class LegacyStorageReader {
public:
    LegacyStorageReader(std::shared_ptr<PreferencesFile> preferences, std::shared_ptr<SecureStorageDriver> driver);

    base::Future<std::set<std::string>> preferenceKeys() const;
    // True when a preference key starts with one of the earlier scheme's prefixes.
    base::Future<bool> hasLegacyData() const;
    // The value with its stored type (text, integer, bool, list of texts), or none.
    base::Future<std::optional<base::Json>> readPreference(std::string key) const;
    base::Future<std::optional<std::string>> readSecure(std::string key) const;
    // Removals without verification.
    base::Future<void> deletePreference(std::string key);
    base::Future<void> deleteSecure(std::string key);

private:
    std::shared_ptr<PreferencesFile> _preferences;
    std::shared_ptr<SecureStorageDriver> _driver;
};

}  // namespace lumvale
