#pragma once
// The clipboard check the application object runs, carried out by the
// coordinator over the system clipboard, the application's one share guard (which the share flow
// prepares through) and record of taken invitations, and handed to the hub.
//
// Thread rule: UI thread only. The guard, the store and the router outlive
// every check made.
#include "app/common/clipboard_text_reader.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_consumption_store.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_coordinator.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_share_guard.h"
#include "app/pages/connection/hub/services/hub_start_ports.h"
#include "app/pages/connection/join/clipboard_access_code_check.h"

#include <string>

namespace lumvale {

class AppRouter;

// The application object's check over the coordinator.
class CoordinatedClipboardCheck final : public ClipboardAccessCodeCheck {
public:
    explicit CoordinatedClipboardCheck(ClipboardAccessCodeCallbacks callbacks) : _coordinator(std::move(callbacks)) {}
    base::Future<void> check(std::string routeName) override {
        return _coordinator.check(QString::fromStdString(routeName));
    }

private:
    ClipboardAccessCodeCoordinator _coordinator;
};

// The check over the application object's hooks, handing codes to the hub of `router`.
ClipboardAccessCodeCheckFactory clipboardCheckFactory(ClipboardTextReader& clipboard,
                                                      ClipboardAccessCodeConsumptionStore& store,
                                                      ClipboardAccessCodeShareGuard& guard, AppRouter& router,
                                                      HubNextFrame nextFrame);

}  // namespace lumvale
