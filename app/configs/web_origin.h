#pragma once
// The maker's web origin of an environment ("https://host"), a deployment setting: the
// origin of account e-mail requests, of the provider's site and of its policy pages.
#include "app/configs/channel_type.h"

#include <string>

namespace lumvale {

const std::string& makerWebOrigin(ChannelType channel);

}  // namespace lumvale
