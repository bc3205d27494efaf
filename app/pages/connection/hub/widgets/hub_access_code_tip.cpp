/*
 * Maps a code status to the tip's kind, translation key, error flag and sizes, keeping no state,
 * so equal arguments give equal tips.
 */
#include "app/pages/connection/hub/widgets/hub_access_code_tip.h"

namespace lumvale {

namespace {

// The spacing is 16 for each text tip; the height is 60 unless a caller passes its own, as
// `rateLimited` does with 44.
HubAccessCodeTip textTip(const char* key, bool error, double minHeight = 60) {
    return {.kind = HubAccessCodeTip::Kind::text,
            .key = QString::fromLatin1(key),
            .error = error,
            .minHeight = minHeight,
            .spacing = 16};
}

}  // namespace

HubAccessCodeTip hubAccessCodeTip(ChatCodeStatus status, bool embeddedInAddNetworkSheet) {
    switch (status) {
    case ChatCodeStatus::normal:
        // No tip is drawn, yet the sheet form already reserves the 24 of the spinner tip, so its
        // minimum height stays put when verifying starts.
        return {.minHeight = embeddedInAddNetworkSheet ? 24.0 : 0.0};
    case ChatCodeStatus::verifying:
        return {.kind = HubAccessCodeTip::Kind::spinner, .minHeight = 24, .spacing = 6};
    case ChatCodeStatus::failed:
        return textTip("connection_accessCodeError", false);
    case ChatCodeStatus::networkError:
        return textTip("connection_networkErrorTip", true);
    case ChatCodeStatus::serviceUnavailable:
        return textTip("connection_serviceUnavailableTip", true);
    case ChatCodeStatus::deviceLimitExceeded:
        return textTip("connection_deviceLimitTip", true);
    case ChatCodeStatus::rateLimited:
        return textTip("connection_tryAgainInTime", true, 44);
    case ChatCodeStatus::alreadyInNetwork:
        return textTip("connection_alreadyInNetworkUnknown", false);
    case ChatCodeStatus::invalidTimestamp:
        return textTip("error_invalidTimestampSyncSystemTime", false);
    }
    // Reached only by a value no case lists: no tip, no height.
    return {};
}

}  // namespace lumvale
