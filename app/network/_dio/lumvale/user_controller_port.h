#pragma once
// The process-wide user controller as the control-plane client needs it: a
// rejected session clears the signed-in user. The controller registers itself
// when start-up builds it; until then there is nobody to tell.
#include "base/async/future.h"

namespace lumvale {

class UserControllerPort {
public:
    virtual ~UserControllerPort() = default;
    // No user, not signed in, the stored user removed, listeners told.
    virtual base::Future<void> clearUserInfo() = 0;

    static UserControllerPort* registered();
    static UserControllerPort* registerPort(UserControllerPort* port);
};

}  // namespace lumvale
