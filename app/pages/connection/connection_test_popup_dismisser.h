#pragma once
// The close actions of the connection-test dialogs that are open (the speed test, the
// DNS-leak test), so that acknowledging a hub status alert can close them all. The
// application's owner builds one and hands it to the dialogs and to the hub.
#include <functional>
#include <memory>
#include <vector>

namespace lumvale {

// Thread rule: UI thread only. Not guaranteed: a dialog that never calls its
// unregister action stays registered; `dismissAll` calls it again each time.
class ConnectionTestPopupDismisser {
public:
    using CloseAction = std::function<void()>;

    // Registers a dialog's close action; the returned action removes it (the first
    // registration of it, once; later calls remove nothing). The name `register` is
    // a keyword of the language.
    std::function<void()> registerDismiss(CloseAction close);
    // Calls every registered action, newest first, over a copy of the list: an action
    // that unregisters itself while closing does not disturb the others. The list
    // itself stays as it is.
    void dismissAll() const;
    std::size_t size() const { return _dismissCallbacks.size(); }

private:
    struct Entry {
        std::shared_ptr<CloseAction> close;
    };
    std::vector<Entry> _dismissCallbacks;
};

}  // namespace lumvale
