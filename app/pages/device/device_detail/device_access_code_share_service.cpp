/*
 * Turns an access code into an invitation text and takes it through the share steps. `share`
 * awaits the guard, the consumption record and the share sheet one after the other, and a failure
 * in one ends the share before the next begins. The sheet and the record are reached through two
 * functions, which the second constructor fills from the owner's objects.
 */
#include "app/pages/device/device_detail/device_access_code_share_service.h"

#include "app/configs/build_settings.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_consumption_store.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_share_guard.h"
#include "app/utils/lumvale_code.h"
#include "app/utils/safe_share_util.h"

#include <QString>

#include <algorithm>

namespace lumvale {

namespace {

// A validity the control plane sent is kept in the guard at most this long, so that
// an absurd value cannot overflow the guard's clock arithmetic.
constexpr std::int64_t kLongestGuardMinutes = 10LL * 366 * 24 * 60;

// An unknown validity gets the default of 30 minutes. A known one is capped at 5,270,400 minutes:
// 60 stays 60, 10,000,000 becomes 5,270,400.
base::Duration guardValidity(std::optional<std::int64_t> validityMinutes) {
    if (!validityMinutes) return DeviceAccessCodeShareService::defaultGuardValidity;
    return std::chrono::minutes(std::min(*validityMinutes, kLongestGuardMinutes));
}

}  // namespace

DeviceAccessCodeShareContent buildDeviceAccessCodeShareContent(const std::string& code,
                                                               std::optional<std::int64_t> validityMinutes,
                                                               const std::string& deviceName) {
    // An unknown validity is allowed and leaves out the expiry note; only a known one below 1 is
    // refused.
    if (validityMinutes && *validityMinutes <= 0) {
        throw DeviceAccessCodeShareError("Access-code validity must be positive.");
    }
    const std::string shownCode = formatLumvaleCode(QString::fromStdString(code)).toStdString();
    std::string text = "Invite you to join the " + deviceName + " network.\n\n#Access Code: " + shownCode + "\n";
    if (validityMinutes) {
        text += " (expires in " + std::to_string(*validityMinutes) + (*validityMinutes == 1 ? " min" : " mins") + ") \n";
    }
    text +=
        "\nCopy this message or the access code and paste it into the Lumvale App to establish a connection with one "
        "tap.\n\nClick the link below to download the Lumvale App\n";
    text += build_settings::kAppDownloadUrl;
    return {std::move(text)};
}

DeviceAccessCodeShareService::DeviceAccessCodeShareService(OpenShareSheet openShareSheet,
                                                           RecordConsumed recordConsumed,
                                                           ClipboardAccessCodeShareGuard& guard)
    : _openShareSheet(std::move(openShareSheet)), _recordConsumed(std::move(recordConsumed)), _guard(guard) {}

// The captures bind to the objects the dependencies refer to, not to the struct, so the struct may
// go once the constructor returns while the objects must outlive the service.
DeviceAccessCodeShareService::DeviceAccessCodeShareService(const DeviceAccessCodeShareDependencies& dependencies)
    : DeviceAccessCodeShareService(
          [&share = dependencies.share](std::string text, std::string subject) {
              return share.shareText(std::move(text), std::move(subject));
          },
          [&store = dependencies.consumed](std::string text) {
              return _recordInvitationAsConsumed(store, std::move(text));
          },
          dependencies.guard) {}

base::Future<void> DeviceAccessCodeShareService::_recordInvitationAsConsumed(ClipboardAccessCodeConsumptionStore& store,
                                                                             std::string text) {
    // Reads the finished text back as the clipboard check's own type, so the stored fingerprint is
    // the one that a parsed copy of this text yields. A change to the wording that breaks the
    // parsing makes the share fail here.
    const auto invitation = ClipboardAccessCodeInvitation::tryParse(QString::fromStdString(text));
    if (!invitation) throw DeviceAccessCodeShareError("Generated access-code invitation is invalid.");
    const base::Future<void> marked = store.markConsumed(invitation->fingerprint());
    co_await marked;
}

base::Future<void> DeviceAccessCodeShareService::share(std::string code, std::optional<std::int64_t> validityMinutes,
                                                       std::string deviceName) {
    // Throws for a bad validity before the guard or the store has been touched.
    DeviceAccessCodeShareContent content = buildDeviceAccessCodeShareContent(code, validityMinutes, deviceName);
    const base::Future<void> guarded = _guard.prepare(QString::fromStdString(content.text), guardValidity(validityMinutes));
    co_await guarded;
    // Passes a copy, because the same text is still needed for the sheet; only the last step moves
    // it out.
    const base::Future<void> recorded = _recordConsumed(content.text);
    co_await recorded;
    const base::Future<void> shared = _openShareSheet(std::move(content.text), shareSubject);
    co_await shared;
}

}  // namespace lumvale
