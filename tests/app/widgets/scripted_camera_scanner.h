#pragma once
// A camera barcode scanner the test drives: it records the operations asked of it and
// reports the states, batches and errors the test hands it. Operations complete at once
// unless the test holds them or makes them fail.
#include "app/widgets/qr_view.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace test {

class ScriptedCameraScanner final : public lumvale::CameraBarcodeScanner {
public:
    // What the test sees of a scanner after the view has made it (and after it is released).
    struct Script {
        QStringList calls;
        lumvale::CameraScannerSettings settings;
        QRectF scanWindow;
        std::vector<double> zooms;
        bool released = false;
        // Operations named here fail.
        QStringList failing;
        ScriptedCameraScanner* live = nullptr;
    };

    ScriptedCameraScanner(std::shared_ptr<Script> script, const lumvale::CameraScannerSettings& settings)
        : _script(std::move(script)) {
        _script->settings = settings;
        _script->live = this;
    }
    ~ScriptedCameraScanner() override { _script->live = nullptr; }

    // A factory for the view that leaves its scanner's script in `script`.
    static lumvale::CameraScannerFactory factory(std::shared_ptr<Script> script) {
        return [script](const lumvale::CameraScannerSettings& settings) {
            return std::make_unique<ScriptedCameraScanner>(script, settings);
        };
    }

    const lumvale::CameraScannerState& state() const override { return _state; }
    void listen(Listeners listeners) override { _listeners = std::move(listeners); }
    void setScanWindow(const QRectF& window) override { _script->scanWindow = window; }
    base::Future<void> start() override { return record(QStringLiteral("start")); }
    base::Future<void> stop() override { return record(QStringLiteral("stop")); }
    base::Future<void> pause() override { return record(QStringLiteral("pause")); }
    base::Future<void> toggleTorch() override { return record(QStringLiteral("toggleTorch")); }
    base::Future<void> setZoomScale(double scale) override {
        _script->zooms.push_back(scale);
        return record(QStringLiteral("setZoomScale"));
    }
    base::Future<void> release() override {
        _script->released = true;
        return record(QStringLiteral("release"));
    }

    // The scanner moves to `state` and tells its listener.
    void moveTo(lumvale::CameraScannerState state) {
        _state = std::move(state);
        if (_listeners.stateChanged) _listeners.stateChanged(_state);
    }
    void starting() { moveTo({.isStarting = true}); }
    void running() { moveTo({.isInitialized = true, .isRunning = true}); }
    void detect(const std::vector<lumvale::CameraBarcode>& batch) {
        if (_listeners.detected) _listeners.detected(batch);
    }

private:
    base::Future<void> record(const QString& operation) {
        _script->calls << operation;
        if (_script->failing.contains(operation)) {
            return base::Future<void>::error(std::make_exception_ptr(std::runtime_error(operation.toStdString() + " failed")));
        }
        return base::completed();
    }

    std::shared_ptr<Script> _script;
    lumvale::CameraScannerState _state;
    Listeners _listeners;
};

// A QR code of the camera with `text`.
inline lumvale::CameraBarcode qr(const QString& text) {
    return {text, lumvale::CameraBarcodeFormat::qrCode};
}

}  // namespace test
