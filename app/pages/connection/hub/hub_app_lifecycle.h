#pragma once
// What the application object tells the hub route's controller, and asks of it: the
// window went to the tray or came back, and which page the hub shows.
#include "app/pages/connection/hub/enums.h"

namespace lumvale {

// The hub's controller implements it; the application object finds that controller
// under "StartLogic" while the hub route is on the stack. Thread rule: UI thread.
class HubAppLifecycle {
public:
    virtual ~HubAppLifecycle() = default;
    virtual void onAppEnteredBackground() = 0;
    virtual void onAppBecameForeground() = 0;
    virtual PageStatus pageStatus() const = 0;
};

}  // namespace lumvale
