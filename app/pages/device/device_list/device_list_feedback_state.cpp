/*
 * Builds the two feedback panels, translating their texts at once, so a later language change
 * shows only in a newly built state.
 */
#include "app/pages/device/device_list/device_list_feedback_state.h"

namespace lumvale {

DeviceListFeedbackState DeviceListFeedbackState::empty(const TranslationPort& texts) {
    return {DeviceListFeedbackType::empty, texts.translate("device_myDevices"), texts.translate("device_guide_subtitle"),
            texts.translate("device_addShort"), "asset/svg/feedback_no_device.svg"};
}

// The description is shown as given, without translation, because it is a server message or an
// error text.
DeviceListFeedbackState DeviceListFeedbackState::error(const TranslationPort& texts, std::string description) {
    return {DeviceListFeedbackType::error, texts.translate("network_connectFailed"), std::move(description),
            texts.translate("base_retry"), "asset/svg/feedback_network_error.svg"};
}

}  // namespace lumvale
