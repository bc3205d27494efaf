#pragma once
// Opens a connection-test dialog as a route and keeps its close operation registered
// with the connection-test dismisser while the route is on the stack, so that
// acknowledging a hub status alert closes it. The close operation removes that route
// only (wherever it is in the stack), and does nothing once it has gone.
//
// Thread rule: UI thread only. The navigator and the dismisser outlive it; when it
// goes before a dialog it opened has closed, that dialog is left to its navigator and
// its registration to the dismisser (whose close operation then does nothing).
#include "app/pages/connection/connection_test_popup_dismisser.h"
#include "app/widgets/app_navigator.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QColor>

#include <memory>

namespace lumvale {

class RegisteredDismissScope {
public:
    RegisteredDismissScope(AppNavigator& navigator, ConnectionTestPopupDismisser& dismisser)
        : _navigator(navigator), _dismisser(dismisser) {}
    RegisteredDismissScope(const RegisteredDismissScope&) = delete;
    RegisteredDismissScope& operator=(const RegisteredDismissScope&) = delete;

    static inline const QColor kBarrier = QColor::fromRgbF(0, 0, 0, 0.35f);

    // Pushes a dialog route named as its `view`, given `controller`, over a black
    // barrier at 35 % that a tap outside closes; completes with its result when it
    // has left the stack.
    base::Future<QVariant> show(const char* view, std::unique_ptr<QObject> controller);

private:
    AppNavigator& _navigator;
    ConnectionTestPopupDismisser& _dismisser;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
