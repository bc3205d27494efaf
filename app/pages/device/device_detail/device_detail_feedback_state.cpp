/*
 * Builds the two full-page panels from translated texts. Both go through one helper, so they share
 * the retry label and the image and differ only in title and description.
 */
#include "app/pages/device/device_detail/device_detail_feedback_state.h"

#include "app/utils/text_util.h"

namespace lumvale {

namespace {

DeviceDetailFeedbackState panel(const TranslationPort& texts, const char* titleKey, std::string description) {
    return DeviceDetailFeedbackState{texts.translate(titleKey), std::move(description), texts.translate("base_retry"),
                                     DeviceDetailFeedbackState::imageAssetPath};
}

}  // namespace

DeviceDetailFeedbackState DeviceDetailFeedbackState::loadFailure(const TranslationPort& texts,
                                                                 const std::optional<std::string>& message) {
    // Trimming first makes a message of spaces count as no message: "  " gets the default text,
    // while " Busy " is shown as "Busy".
    const std::string given = message ? text_util::trimmed(*message) : std::string();
    return panel(texts, "device_loadDetailFailedTitle",
                 given.empty() ? texts.translate("device_loadDetailFailedContent") : given);
}

DeviceDetailFeedbackState DeviceDetailFeedbackState::deviceUnavailable(const TranslationPort& texts) {
    return panel(texts, "device_detailUnavailableTitle", texts.translate("device_detailUnavailableContent"));
}

}  // namespace lumvale
