#pragma once
// The two steps of the clipboard check that reach the screens: asking the user
// whether to take an invitation, and bringing the hub to the front to hand it
// the code.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/connection/hub/services/hub_start_ports.h"
#include "base/async/future.h"

#include <QString>

namespace lumvale {

class AppRouter;
class OxAlertDialog;

// "Network Detected" with the join wording (or the add-to-list wording) and
// Cancel / Confirm; the barrier does not close it. True only when confirmed.
base::Future<bool> showClipboardAccessCodeConfirmation(OxAlertDialog& alerts, const TranslationPort& texts,
                                                       bool joinWording);

// Pops back to the hub when it is on the stack, else opens it alone; after the
// frame, hands the code to the handler the hub's page registered. Completes when
// the hub accepted the code; fails with "Clipboard invitation Hub is
// unavailable", "... Hub handler is unavailable" or "... Hub did not accept the
// code" otherwise. UI thread; `router` outlives the call.
base::Future<void> dispatchClipboardAccessCodeToHub(AppRouter& router, HubNextFrame nextFrame, QString code);

}  // namespace lumvale
