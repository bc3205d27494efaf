/*
 * Normalises the IP on construction, so equality compares trimmed texts and a blank equals an
 * absent one.
 */
#include "app/awg/core/awg_event.h"

#include "app/utils/text_util.h"

namespace lumvale {

AwgP2pRemotePublicIpChanged::AwgP2pRemotePublicIpChanged(const std::optional<std::string>& ip) {
    if (!ip) return;
    std::string trimmed = text_util::trimmed(*ip);
    if (!trimmed.empty()) publicIp = std::move(trimmed);
}

}  // namespace lumvale
