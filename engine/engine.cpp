#include "engine/engine.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>

#include <utility>
#include <vector>

namespace engine {

std::unique_ptr<Engine> Engine::start(QSize viewSize, EngineProject project, QString* error) {
    QLibrary library(project.applicationLibraryPath());
    if (!library.load()) {
        *error = QStringLiteral("cannot load the application: ") + library.errorString();
        return nullptr;
    }
    auto entry = reinterpret_cast<AppEntryPoint>(library.resolve(kAppEntrySymbol));
    if (entry == nullptr) {
        *error = QStringLiteral("the application has no entry point: ") + library.errorString();
        library.unload();
        return nullptr;
    }
    return std::unique_ptr<Engine>(new Engine(viewSize, std::move(project), entry));
}

Engine::Engine(QSize viewSize, EngineProject project, AppEntryPoint entry)
    : _project(std::move(project)),
      _entry(entry),
      _qml(std::make_unique<QQmlEngine>()),
      _view(std::make_unique<EngineView>(viewSize)) {
    // Where QML modules compiled into the application's resources live in Qt 6.4.
    _qml->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Dropped with the view if the engine goes away first.
    QMetaObject::invokeMethod(
        _view.get(), [this] { runEntryPoint(); }, Qt::QueuedConnection);
}

// The application ends its own objects first; then plug-ins go, the channels'
// messengers last; the application's items go before the QML engine that made them.
Engine::~Engine() {
    if (auto shutdown = std::exchange(_shutdown, {})) shutdown();
}

void Engine::runEntryPoint() {
    std::vector<const char*> argv;
    argv.reserve(_project.entrypointArguments().size());
    for (const auto& argument : _project.entrypointArguments()) argv.push_back(argument.c_str());
    _entry(this, static_cast<int>(argv.size()), argv.data());
}

void Engine::setEventDeliveryGuard(EventDeliveryGuard guard) {
    // Only a host that runs a HostApplication can wrap deliveries (tests may not).
    if (auto* host = dynamic_cast<HostApplication*>(QCoreApplication::instance())) {
        host->setDeliveryGuard(std::move(guard));
    }
}

void Engine::reloadSystemFonts() { QGuiApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont)); }

}  // namespace engine
