#pragma once
// The panel the device list shows instead of its cards: no device bound yet, or the
// list could not be loaded. An immutable value with texts already translated.
#include "app/network/_dio/lumvale/app_shell_ports.h"

#include <string>

namespace lumvale {

enum class DeviceListFeedbackType { empty, error };

struct DeviceListFeedbackState {
    DeviceListFeedbackType type = DeviceListFeedbackType::empty;
    std::string title;
    std::string description;
    std::string actionText;
    std::string imageAsset;

    // No device is bound; its action adds one.
    static DeviceListFeedbackState empty(const TranslationPort& texts);
    // Loading failed with `description`; its action retries.
    static DeviceListFeedbackState error(const TranslationPort& texts, std::string description);

    friend bool operator==(const DeviceListFeedbackState&, const DeviceListFeedbackState&) = default;
};

}  // namespace lumvale
