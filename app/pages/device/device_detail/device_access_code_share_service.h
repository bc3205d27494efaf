#pragma once
// Sharing a dynamic access code as an invitation text through the platform's share
// sheet, after telling this client's own clipboard check to pass over it.
#include "base/async/clock.h"
#include "base/async/future.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumvale {

class ClipboardAccessCodeConsumptionStore;
class ClipboardAccessCodeShareGuard;
class SafeShareUtil;

// The share itself refused: a validity of 0 or less, or a text that does not read back as an invitation.
class DeviceAccessCodeShareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DeviceAccessCodeShareContent {
    std::string text;
};

// The invitation for `code` (shown as "ABCD-EFGH") to the network of `deviceName`,
// with an "expires in" line when the validity is known, ending with the download
// page's address (a build setting). It names nothing else of the sender. Throws
// DeviceAccessCodeShareError for a validity of 0 or less.
DeviceAccessCodeShareContent buildDeviceAccessCodeShareContent(const std::string& code,
                                                               std::optional<std::int64_t> validityMinutes,
                                                               const std::string& deviceName);

// The owner's objects a share uses; all outlive every controller handed them.
struct DeviceAccessCodeShareDependencies {
    SafeShareUtil& share;
    ClipboardAccessCodeConsumptionStore& consumed;
    ClipboardAccessCodeShareGuard& guard;
};

// One share, in this order: the text is built, the guard is prepared (the clipboard
// check passes over this code for its validity), the text is recorded as a consumed
// invitation, then the share sheet opens. The sheet never opens before the other two
// are in place, so the text cannot come back to this client as a new invitation.
// Thread rule: UI thread; made for each share. Not guaranteed: the guard and the
// consumption record stay when the sheet then fails to open.
class DeviceAccessCodeShareService {
public:
    static constexpr const char* shareSubject = "Lumvale network invitation";
    // How long the guard holds a code whose validity is not known.
    static constexpr std::chrono::minutes defaultGuardValidity{30};

    using OpenShareSheet = std::function<base::Future<void>(std::string text, std::string subject)>;
    using RecordConsumed = std::function<base::Future<void>(std::string text)>;

    DeviceAccessCodeShareService(OpenShareSheet openShareSheet, RecordConsumed recordConsumed,
                                 ClipboardAccessCodeShareGuard& guard);
    // With the platform's share sheet and the owner's consumption store.
    explicit DeviceAccessCodeShareService(const DeviceAccessCodeShareDependencies& dependencies);

    // Fails with DeviceAccessCodeShareError for a bad validity or a text that does not
    // read back, with engine::SharePlatformError when the sheet cannot open, and with
    // whatever the guard or the consumption store failed with.
    base::Future<void> share(std::string code, std::optional<std::int64_t> validityMinutes, std::string deviceName);

    // Saves the fingerprint of the invitation `text` as consumed; fails with
    // DeviceAccessCodeShareError when the text is no invitation.
    static base::Future<void> _recordInvitationAsConsumed(ClipboardAccessCodeConsumptionStore& store,
                                                          std::string text);

private:
    OpenShareSheet _openShareSheet;
    RecordConsumed _recordConsumed;
    ClipboardAccessCodeShareGuard& _guard;
};

}  // namespace lumvale
