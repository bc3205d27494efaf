#pragma once
// The window-management plug-in as views use it.
#include "engine/plugins/window_manager_plugin.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Passes the views' window requests to the host's plug-in; in a host without one (a
// headless run) every request does nothing. Thread rule: UI thread. It does not report
// whether the system carried a request out.
class WindowManager : public QObject {
    Q_OBJECT

public:
    explicit WindowManager(engine::WindowManagerPlugin* plugin, QObject* parent = nullptr)
        : QObject(parent), _plugin(plugin) {}

    Q_INVOKABLE void minimize() { if (_plugin) _plugin->minimize(); }
    // The main window refuses closing and hides to the tray instead.
    Q_INVOKABLE void close() { if (_plugin) _plugin->close(); }
    // Call while the pointer is pressed: the window follows it until release.
    Q_INVOKABLE void startDragging() { if (_plugin) _plugin->startDragging(); }
    Q_INVOKABLE void hide() { if (_plugin) _plugin->hide(); }
    Q_INVOKABLE void show() { if (_plugin) _plugin->show(); }
    Q_INVOKABLE void focus() { if (_plugin) _plugin->focus(); }

private:
    engine::WindowManagerPlugin* _plugin;
};

struct WindowManagerQml {
    Q_GADGET
    QML_FOREIGN(lumvale::WindowManager)
    QML_SINGLETON
    QML_NAMED_ELEMENT(WindowManager)

public:
    static WindowManager* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<WindowManager>(engine); }
};

}  // namespace lumvale
