/*
 * Keeps track of taken invitations through one fingerprint in the settings: an invitation counts
 * as consumed only while it matches the last one saved.
 */
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_consumption_store.h"

#include "app/storage/stores/settings_store.h"

namespace lumvale {

AppStorageClipboardAccessCodeConsumptionStore::AppStorageClipboardAccessCodeConsumptionStore(SettingsStore& settings)
    : _settings(settings) {}

base::Future<bool> AppStorageClipboardAccessCodeConsumptionStore::isConsumed(QString fingerprint) {
    const auto& last = _settings.lastClipboardInvitationFingerprint();
    // With nothing stored the answer is false. The setting is read synchronously, so the future is
    // already complete when returned.
    return base::Future<bool>::value(last && *last == fingerprint.toStdString());
}

base::Future<void> AppStorageClipboardAccessCodeConsumptionStore::markConsumed(QString fingerprint) {
    return _settings.saveLastClipboardInvitationFingerprint(fingerprint.toStdString());
}

}  // namespace lumvale
