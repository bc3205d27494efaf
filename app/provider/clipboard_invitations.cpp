/*
 * Makes the factory through which the application object gets its clipboard checks. Clipboard,
 * store, share guard and router are the same for each check, while confirming, logging and error
 * reporting come from the hooks passed per call.
 */
#include "app/provider/clipboard_invitations.h"

#include "app/pages/connection/clipboard_access_code/clipboard_access_code_hub_handoff.h"
#include "app/utils/logan/logan_error_summary.h"

namespace lumvale {

ClipboardAccessCodeCheckFactory clipboardCheckFactory(ClipboardTextReader& clipboard,
                                                      ClipboardAccessCodeConsumptionStore& store,
                                                      ClipboardAccessCodeShareGuard& guard, AppRouter& router,
                                                      HubNextFrame nextFrame) {
    // The four references must outlive the factory and its checks; `nextFrame` is held by value
    // and copied into each check, so the factory can be called repeatedly.
    return [&clipboard, &store, &guard, &router, nextFrame = std::move(nextFrame)](ClipboardAccessCodeHooks hooks) {
        return std::make_unique<CoordinatedClipboardCheck>(ClipboardAccessCodeCallbacks{
            .read = [&clipboard] { return clipboard.readText(); },
            .confirm = hooks.confirmInvitation,
            .log = hooks.log,
            .error = [error = hooks.error](std::exception_ptr failure) {
                // The hook also wants a stack summary, taken here when the failure is reported.
                error(failure, LoganErrorSummary::stackSummary());
            },
            .store = store,
            .dispatch = [&router, nextFrame](QString code) {
                return dispatchClipboardAccessCodeToHub(router, nextFrame, std::move(code));
            },
            .guard = guard,
        });
    };
}

}  // namespace lumvale
