/*
 * Hands the sign-up route a new SignUpLogic per factory call, and builds the page's separate state
 * as a child of its view.
 */
#include "app/pages/login/sign_up/sign_up_binding.h"

#include <QQmlInfo>
#include <QQmlEngine>

namespace lumvale {

AppRouter::ControllerFactory SignUpBinding::factory() {
    return [](const QVariant&) -> std::unique_ptr<QObject> { return std::make_unique<SignUpLogic>(); };
}

SignUpPageState* SignUpBinding::attach(QQuickItem* view) {
    if (!view) {
        qmlWarning(this) << "the sign-up page's state needs its view";
        return nullptr;
    }
    auto* state = new SignUpPageState(_services, view);
    // Deletion is left to the parent view; the QML engine must not collect the object.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

}  // namespace lumvale
