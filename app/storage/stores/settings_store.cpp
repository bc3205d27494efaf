/*
 * Keeps user settings in members, each mirrored to its own preference key. load reads them one
 * after another, and a save sets the member first and then writes it. The channel type differs:
 * its save passes it to AppConfig and to storage, with no member here, and load does not read it.
 */
#include "app/storage/stores/settings_store.h"

#include "app/configs/channel_type.h"
#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/store_codec.h"

namespace lumvale {

namespace {
std::string key(const char* item) { return StorageKeys::settings(item); }
}  // namespace

// Only this key contains the environment: for "test" the item is "app_version.test". The other
// items are fixed names, so it is built once here and kept.
SettingsStore::SettingsStore(std::shared_ptr<StringStorageBackend> preferences, std::string environment)
    : _preferences(std::move(preferences)), _appVersionKey(StorageKeys::settings("app_version." + environment)) {}

base::Future<void> SettingsStore::load() {
    // An absent theme, or one that is not an integer, loads as index 0.
    _themeModeIndex = store_codec::integer(co_await _preferences->read(key("theme_mode"))).value_or(0);
    _language = co_await _preferences->read(key("language"));
    // The two flags default in opposite ways: with nothing stored, the address is visible because
    // only "false" hides it, and the welcome counts as not shown because only "true" marks it.
    _networkIpVisible = co_await _preferences->read(key("network_ip_visible")) != "false";
    _hasShownLaunchWelcome = co_await _preferences->read(key("launch_welcome_shown")) == "true";
    _appVersion = co_await _preferences->read(_appVersionKey);
    _lastClipboardInvitationFingerprint = co_await _preferences->read(key("clipboard_invitation_fingerprint"));
}

base::Future<void> SettingsStore::saveThemeModeIndex(std::int64_t index) {
    _themeModeIndex = index;
    co_await _preferences->write(key("theme_mode"), std::to_string(index));
}

base::Future<void> SettingsStore::saveLanguage(std::optional<std::string> language) {
    // An empty language becomes none before it is kept, so memory and storage agree on "no choice"
    // instead of holding an empty text.
    _language = store_codec::nonEmpty(std::move(language));
    co_await _preferences->write(key("language"), _language);
}

base::Future<void> SettingsStore::saveNetworkIpVisible(bool visible) {
    _networkIpVisible = visible;
    co_await _preferences->write(key("network_ip_visible"), store_codec::fromBool(visible));
}

base::Future<void> SettingsStore::saveHasShownLaunchWelcome(bool shown) {
    _hasShownLaunchWelcome = shown;
    co_await _preferences->write(key("launch_welcome_shown"), store_codec::fromBool(shown));
}

base::Future<void> SettingsStore::saveAppVersion(std::optional<std::string> version) {
    _appVersion = store_codec::nonEmpty(std::move(version));
    co_await _preferences->write(_appVersionKey, _appVersion);
}

base::Future<void> SettingsStore::saveChannelTypeIndex(std::optional<std::int64_t> index) {
    if (index) {
        // An index that names no channel type leaves AppConfig as it is but is still stored below.
        // None also skips AppConfig and goes straight to the write.
        if (const auto type = channelTypeFromIndex(*index)) AppConfig::setDefChannelType(*type);
    }
    co_await _preferences->write(key("channel_type"), store_codec::fromInteger(index));
}

base::Future<void> SettingsStore::saveLastClipboardInvitationFingerprint(std::optional<std::string> fingerprint) {
    // Kept exactly as given, without the empty-to-none step that the language and the version go
    // through.
    _lastClipboardInvitationFingerprint = std::move(fingerprint);
    co_await _preferences->write(key("clipboard_invitation_fingerprint"), _lastClipboardInvitationFingerprint);
}

}  // namespace lumvale
