#pragma once
// The engine: loads the application library of a project and runs its entry
// point, and owns what the application talks through: the two sides of the
// platform channels, the QML engine, the view and the plug-in registry.
#include "engine/app_context.h"
#include "engine/binary_messenger.h"
#include "engine/engine_project.h"
#include "engine/engine_view.h"
#include "engine/plugin_registry.h"

#include <QLibrary>
#include <QSize>
#include <QString>

#include <memory>

class QQmlEngine;

namespace engine {

class Engine final : public AppContext {
public:
    // Loads the project's application library. Returns nullptr, with the
    // reason in `error`, when the library cannot be loaded or lacks the entry
    // point. The entry point runs on a later turn of the event loop, after the
    // host has registered its plug-ins and channels.
    static std::unique_ptr<Engine> start(QSize viewSize, EngineProject project, QString* error);
    ~Engine() override;

    // The host's side of the platform channels, for its channels and plug-ins.
    BinaryMessenger& platformMessenger() { return _messengers.platform(); }
    PluginRegistry& pluginRegistry() { return _plugins; }
    EngineView& engineView() { return *_view; }
    // Re-reads the system's fonts after the system announced a change.
    void reloadSystemFonts();

    BinaryMessenger& messenger() override { return _messengers.application(); }
    QQmlEngine& qmlEngine() override { return *_qml; }
    QQuickItem& view() override { return *_view; }
    QString assetsPath() const override { return _project.assetsPath(); }
    Plugin* plugin(std::string_view registrarName) override { return _plugins.find(registrarName); }
    void setEventDeliveryGuard(EventDeliveryGuard guard) override;
    void setShutdownHandler(std::function<void()> handler) override { _shutdown = std::move(handler); }

private:
    Engine(QSize viewSize, EngineProject project, AppEntryPoint entry);
    void runEntryPoint();

    EngineProject _project;
    AppEntryPoint _entry;
    MessengerPair _messengers;
    std::unique_ptr<QQmlEngine> _qml;
    std::unique_ptr<EngineView> _view;
    PluginRegistry _plugins;
    std::function<void()> _shutdown;
};

}  // namespace engine
