#pragma once
// The host's main window: it loads the application into its view, registers
// the plug-ins, serves the host's two channels, and stays hidden until the
// application has drawn its first frame.
#include "engine/engine.h"
#include "engine/engine_project.h"
#include "engine/method_channel.h"
#include "runner/lan_bypass_channel.h"
#include "runner/storage_lifecycle_channel.h"

#include <QPoint>
#include <QQuickWindow>
#include <QSize>
#include <QString>

#include <memory>

namespace runner {

// What the host's channels use of the system; tests replace it.
struct HostPlatform {
    LanAddressCollector collectLanAddresses = CollectLanAddresses;
    StoragePlatform storage = NativeStoragePlatform();
};

class HostWindow : public QQuickWindow {
    Q_OBJECT
public:
    explicit HostWindow(engine::EngineProject project, HostPlatform platform = {});
    ~HostWindow() override;

    // Creates the hidden window at `origin` with `size` (logical pixels) and
    // the application in it; false when the system refuses the window or the
    // application cannot be loaded.
    bool CreateScaled(const QString& title, QPoint origin, QSize size);
    // Destroying the window then ends the event loop with exit code 0.
    void SetQuitWithWindow(bool quit) { _quitWithWindow = quit; }
    // Shows the window in its normal state; returns whether it was visible before.
    bool ShowNormal();

    engine::Engine* engine() const { return controller.get(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool AfterCreate();
    void AttachView(QQuickItem* view);
    // Releases the channels, then the engine with its view.
    void BeforeDestroy();
    void Teardown();

    bool _quitWithWindow = false;
    HostPlatform _platform;

    engine::EngineProject project;
    std::unique_ptr<engine::Engine> controller;
    std::unique_ptr<engine::MethodChannel> storageLifecycleChannel;
    std::unique_ptr<engine::MethodChannel> lanBypassChannel;
};

}  // namespace runner
