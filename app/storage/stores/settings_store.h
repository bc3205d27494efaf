#pragma once
// The user's settings, in the clear in the preferences store. Only the recorded
// application version is kept per server environment.
#include "app/storage/backends/string_storage_backend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class SettingsStore {
public:
    SettingsStore(std::shared_ptr<StringStorageBackend> preferences, std::string environment);

    std::int64_t themeModeIndex() const { return _themeModeIndex; }
    const std::optional<std::string>& language() const { return _language; }
    bool networkIpVisible() const { return _networkIpVisible; }
    bool hasShownLaunchWelcome() const { return _hasShownLaunchWelcome; }
    const std::optional<std::string>& appVersion() const { return _appVersion; }
    const std::optional<std::string>& lastClipboardInvitationFingerprint() const {
        return _lastClipboardInvitationFingerprint;
    }

    // Never fails on a stored text of the wrong form: the theme falls back to
    // 0, IP addresses stay visible unless exactly "false", the welcome counts
    // as shown only for exactly "true".
    base::Future<void> load();
    base::Future<void> saveThemeModeIndex(std::int64_t index);
    base::Future<void> saveLanguage(std::optional<std::string> language);
    base::Future<void> saveNetworkIpVisible(bool visible);
    base::Future<void> saveHasShownLaunchWelcome(bool shown);
    base::Future<void> saveAppVersion(std::optional<std::string> version);
    // An index of 0 to 5 makes that server environment current at once; the
    // stores keep the environment of this run, so their keys follow at the
    // next start. The index is stored as given (none removes it).
    base::Future<void> saveChannelTypeIndex(std::optional<std::int64_t> index);
    base::Future<void> saveLastClipboardInvitationFingerprint(std::optional<std::string> fingerprint);

private:
    std::shared_ptr<StringStorageBackend> _preferences;
    std::string _appVersionKey;
    std::int64_t _themeModeIndex = 0;
    std::optional<std::string> _language;
    bool _networkIpVisible = true;
    bool _hasShownLaunchWelcome = false;
    std::optional<std::string> _appVersion;
    std::optional<std::string> _lastClipboardInvitationFingerprint;
};

}  // namespace lumvale
