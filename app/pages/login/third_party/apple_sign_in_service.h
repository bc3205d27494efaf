#pragma once
// Apple sign-in as the application offers it: on the desktop it always runs in the
// browser, so it is always available. The owner makes the one instance.
// Thread rule: UI thread.
#include "base/async/future.h"

namespace lumvale {

class AppleSignInService {
public:
    base::Future<bool> isAvailable() const { return base::Future<bool>::value(true); }
};

}  // namespace lumvale
