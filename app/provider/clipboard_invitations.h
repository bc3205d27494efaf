#pragma once
// The clipboard invitation flow's application-wide objects: the one share guard
// (the share flow prepares through it, the check asks it), the record of taken
// invitations, and the check the application object runs, carried out by the
// coordinator and handed to the hub.
//
// Thread rule: UI thread only. The settings store, the clock, the router and
// the dialogs outlive the object and every check it makes.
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

struct ClipboardInvitations {
    ClipboardInvitations(SettingsStore& settings, base::Clock& clock) : guard(clipboard, clock), store(settings) {}

    // The check over the application object's hooks, handing codes to the hub of `router`.
    ClipboardAccessCodeCheckFactory checkFactory(AppRouter& router, HubNextFrame nextFrame);

    SystemClipboardTextReader clipboard;
    ClipboardAccessCodeShareGuard guard;
    AppStorageClipboardAccessCodeConsumptionStore store;
};

}  // namespace lumvale
