/*
 * Looks up, lists and deletes entries under old keys by going straight to two shared stores:
 * preference calls are answered by the PreferencesFile without waiting, secure ones wait for the
 * driver. Nothing is cached here, so a deletion shows in the next call. Errors of either store
 * reach whoever awaits the result.
 */
#include "app/storage/backends/legacy_storage_reader.h"

#include <array>
#include <string_view>

namespace lumvale {

namespace {

// The earlier scheme's preference keys begin with one of these.
constexpr std::array<std::string_view, 20> kLegacyPrefixes = {
    "token_",
    "userToken_",
    "user_info_",
    "network_id_",
    "network_list_",
    "server_ip_",
    "server_ips_",
    "remove_",
    "appVersion_",
    "bound_devices_total_",
    "access_code_lock_until_",
    "binding_code_lock_until_",
    "connection_access_mode_",
    "connection_speed_test_cache_",
    "connection_dns_leak_test_cache_",
    "launch_welcome_shown_",
    "cached_device_unique_id",
    "appThemeMode",
    "language",
    "channel_type",
};

}  // namespace

LegacyStorageReader::LegacyStorageReader(std::shared_ptr<PreferencesFile> preferences,
                                         std::shared_ptr<SecureStorageDriver> driver)
    : _preferences(std::move(preferences)), _driver(std::move(driver)) {}

// The set is a copy, so a caller can delete preferences while walking through it.
base::Future<std::set<std::string>> LegacyStorageReader::preferenceKeys() const {
    const auto keys = _preferences->keys();
    co_return std::set<std::string>(keys.begin(), keys.end());
}

base::Future<bool> LegacyStorageReader::hasLegacyData() const {
    for (const auto& key : _preferences->keys()) {
        for (const auto prefix : kLegacyPrefixes) {
            // A plain prefix test: "language" matches that key itself and also a longer one such
            // as "language_x". One match settles the answer.
            if (std::string_view(key).starts_with(prefix)) co_return true;
        }
    }
    co_return false;
}

base::Future<std::optional<base::Json>> LegacyStorageReader::readPreference(std::string key) const {
    co_return _preferences->value(key);
}

base::Future<std::optional<std::string>> LegacyStorageReader::readSecure(std::string key) const {
    co_return co_await _driver->read(std::move(key));
}

base::Future<void> LegacyStorageReader::deletePreference(std::string key) {
    // The answer is dropped: deleting an absent key succeeds and rewrites nothing.
    _preferences->remove(key);
    co_return;
}

base::Future<void> LegacyStorageReader::deleteSecure(std::string key) { co_await _driver->remove(std::move(key)); }

}  // namespace lumvale
