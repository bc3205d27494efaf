#pragma once
// The binding of "/signUpPage": it registers the route's `SignUpLogic` (made on first
// request; the page never asks for it) and, as the `SignUpBinding` singleton the owner
// gives the views, makes the page's own state, which belongs to the page's view.
#include "app/pages/login/sign_up/sign_up_logic.h"
#include "app/pages/login/sign_up/sign_up_page_state.h"
#include "app/routes/app_router.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. The services outlive every state it makes.
class SignUpBinding : public QObject {
    Q_OBJECT

public:
    explicit SignUpBinding(SignUpServices services, QObject* parent = nullptr)
        : QObject(parent), _services(std::move(services)) {}

    // The route's registered controller; the route takes no arguments.
    static AppRouter::ControllerFactory factory();
    // The sign-up page's state, owned by `view` and gone with it; null, with a warning,
    // without a view.
    Q_INVOKABLE lumvale::SignUpPageState* attach(QQuickItem* view);

private:
    SignUpServices _services;
};

struct SignUpBindingQml {
    Q_GADGET
    QML_FOREIGN(lumvale::SignUpBinding)
    QML_SINGLETON
    QML_NAMED_ELEMENT(SignUpBinding)

public:
    static SignUpBinding* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<SignUpBinding>(engine); }
};

}  // namespace lumvale
