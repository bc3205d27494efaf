/*
 * Keeps the close actions in registration order behind shared pointers, which give each
 * registration an identity of its own for removal.
 */
#include "app/pages/connection/connection_test_popup_dismisser.h"

#include <algorithm>

namespace lumvale {

std::function<void()> ConnectionTestPopupDismisser::registerDismiss(CloseAction close) {
    auto entry = std::make_shared<CloseAction>(std::move(close));
    _dismissCallbacks.push_back({entry});
    // The entry's identity, not its action, says which registration goes: two dialogs
    // may register equal actions.
    std::weak_ptr<CloseAction> registered = entry;
    return [this, registered] {
        const std::shared_ptr<CloseAction> held = registered.lock();
        if (!held) return;
        const auto found = std::find_if(_dismissCallbacks.begin(), _dismissCallbacks.end(),
                                        [&](const Entry& e) { return e.close == held; });
        // The entry can be missing here although the lock succeeded: the copy in dismissAll keeps
        // an already removed action alive until its pass ends.
        if (found != _dismissCallbacks.end()) _dismissCallbacks.erase(found);
    };
}

void ConnectionTestPopupDismisser::dismissAll() const {
    // The copied pointers also mean that an action unregistered by an earlier one is still called
    // in this pass.
    const std::vector<Entry> newestFirst(_dismissCallbacks.rbegin(), _dismissCallbacks.rend());
    for (const Entry& entry : newestFirst) {
        if (*entry.close) (*entry.close)();
    }
}

}  // namespace lumvale
