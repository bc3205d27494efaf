#pragma once
// The hub's controller as the "/homePage" route registers it: the navigator finds it
// under `kStartLogicRegistration` while the hub's route is on the stack.
#include "app/pages/connection/hub/services/hub_start_controller.h"

namespace lumvale {

using StartLogic = HubStartController;

inline constexpr const char* kStartLogicRegistration = "StartLogic";

}  // namespace lumvale
