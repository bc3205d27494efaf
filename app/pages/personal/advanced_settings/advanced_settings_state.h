#pragma once
// The advanced-settings page's view of the hub's access mode: the switch shows the mode
// being applied while a change runs, else the mode in force, and turning it asks the
// hub for the other mode. The page keeps no state of its own: the hub's controller is
// looked up each time a page is made.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/connection/hub/hub_access_mode_switch.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace lumvale {

class OxAlertDialog;

// Thread rule: UI thread; belongs to its page's view. Without the hub's controller (or
// once it has gone) the switch shows full access and a turn does nothing. Not
// guaranteed: that a change is applied; the hub tells refusals and failures itself.
class AdvancedSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AdvancedSettingsViews")
    // The switch is on: the shown mode is internetOnly.
    Q_PROPERTY(bool isInternetOnly READ isInternetOnly NOTIFY changed)
    // A change is being applied: the switch is disabled.
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY changed)

public:
    // `hub`: the hub's access mode, or none when the hub's controller is not registered.
    AdvancedSettingsState(std::unique_ptr<HubAccessModeSwitch> hub, OxAlertDialog& alerts, const TranslationPort& texts,
                          QObject* parent = nullptr);

    bool isInternetOnly() const;
    bool isUpdating() const;

    // The switch turned to `on`: internetOnly for on, fullAccess for off.
    Q_INVOKABLE void onChanged(bool on);
    // The information button: what the position that is not selected does.
    Q_INVOKABLE void showLanInfo();

signals:
    void changed();

private:
    std::unique_ptr<HubAccessModeSwitch> _hub;
    OxAlertDialog& _alerts;
    const TranslationPort& _texts;
};

// Makes the advanced-settings page's state over the hub's controller, looked up each
// time a page is made. Thread rule: UI thread; the alerts and the texts outlive it.
class AdvancedSettingsViews : public QObject {
    Q_OBJECT

public:
    // The hub's access mode while the hub's controller is registered, else none (real:
    // HubStartAccessModes::find on the application's navigator).
    using HubLookup = std::function<std::unique_ptr<HubAccessModeSwitch>()>;

    AdvancedSettingsViews(HubLookup hub, OxAlertDialog& alerts, const TranslationPort& texts, QObject* parent = nullptr)
        : QObject(parent), _hub(std::move(hub)), _alerts(alerts), _texts(texts) {}

    // The state of `view`, which owns it.
    Q_INVOKABLE lumvale::AdvancedSettingsState* attach(QQuickItem* view);

private:
    HubLookup _hub;
    OxAlertDialog& _alerts;
    const TranslationPort& _texts;
};

struct AdvancedSettingsViewsQml {
    Q_GADGET
    QML_FOREIGN(lumvale::AdvancedSettingsViews)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AdvancedSettingsViews)

public:
    static AdvancedSettingsViews* create(QQmlEngine* engine, QJSEngine*) {
        return providedQmlSingleton<AdvancedSettingsViews>(engine);
    }
};

}  // namespace lumvale
