#pragma once
// The full-page panel of the device detail page, shown instead of the device content;
// its one button runs the page's retry. An immutable value.
#include "app/network/_dio/lumvale/app_shell_ports.h"

#include <optional>
#include <string>

namespace lumvale {

struct DeviceDetailFeedbackState {
    static constexpr const char* imageAssetPath = "asset/svg/feedback_network_error.svg";

    std::string title;
    std::string description;
    std::string actionText;
    std::string imageAsset;

    // The details could not be loaded; `message` (blank: the default text) says why.
    static DeviceDetailFeedbackState loadFailure(const TranslationPort& texts,
                                                 const std::optional<std::string>& message = std::nullopt);
    // The control plane no longer describes the device (it may have been unbound).
    static DeviceDetailFeedbackState deviceUnavailable(const TranslationPort& texts);

    friend bool operator==(const DeviceDetailFeedbackState&, const DeviceDetailFeedbackState&) = default;
};

}  // namespace lumvale
