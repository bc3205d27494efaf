#pragma once
// The user controller as the control-plane client needs it: a rejected session
// clears the signed-in user.
#include "base/async/future.h"

namespace lumvale {

class UserControllerPort {
public:
    virtual ~UserControllerPort() = default;
    // No user, not signed in, the stored user removed, listeners told.
    virtual base::Future<void> clearUserInfo() = 0;
};

}  // namespace lumvale
