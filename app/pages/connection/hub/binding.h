#pragma once
// The hub route's binding for its view: the application's owner builds one over the
// objects the hub view uses and gives it to the views as the `StartBinding` singleton.
// The "/homePage" view attaches its state through it, for the controller the route
// registered under "StartLogic".
#include "app/pages/connection/hub/widgets/start_page_state.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. The services outlive every view attached.
class StartBinding : public QObject {
    Q_OBJECT

public:
    explicit StartBinding(StartPageServices services, QObject* parent = nullptr)
        : QObject(parent), _services(services) {}

    // The view's state for `controller` (the route's HubStartController), over the
    // arguments its route read; it belongs to `view` and goes with it. Null, with a
    // warning, when `controller` is not the hub's controller on the navigator or `view`
    // is missing.
    Q_INVOKABLE lumvale::StartPageState* attach(QQuickItem* view, QObject* controller);

private:
    StartPageServices _services;
};

struct StartBindingQml {
    Q_GADGET
    QML_FOREIGN(lumvale::StartBinding)
    QML_SINGLETON
    QML_NAMED_ELEMENT(StartBinding)

public:
    static StartBinding* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<StartBinding>(engine); }
};

}  // namespace lumvale
