#pragma once
// The QR scanner view's model: the camera barcode scanner it drives (a platform facility,
// told by what the view uses of it), the controller it hands to its page, and the view's
// own state (cooldown, permission, lifecycle, pinch zoom, scan window).
#include "app/widgets/app_lifecycle.h"
#include "app/widgets/qr_scan_cooldown.h"
#include "base/async/clock.h"
#include "base/async/combinators.h"
#include "base/async/future.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// The symbologies the view reports, in order; the text name is what the cooldown compares.
enum class ScannedBarcodeFormat {
    aztec,
    codabar,
    code39,
    code93,
    code128,
    dataMatrix,
    ean8,
    ean13,
    itf,
    maxicode,
    pdf417,
    qrcode,
    rss14,
    rssExpanded,
    upcA,
    upcE,
    upcEanExtension,
    unknownFormat,
};

// "AZTEC", "QR_CODE", ... "UNKNOWN".
QString scannedBarcodeFormatName(ScannedBarcodeFormat format);

// What the page receives for a code that passed the cooldown.
struct ScannedBarcode {
    std::optional<QString> code;
    ScannedBarcodeFormat format = ScannedBarcodeFormat::unknownFormat;
};

// The scanner's own format values, with the two that name no symbology (unknown, all)
// and the ITF variants it tells apart.
enum class CameraBarcodeFormat {
    unknown,
    all,
    code128,
    code39,
    code93,
    codabar,
    dataMatrix,
    ean13,
    ean8,
    itf14,
    itf2of5,
    itf2of5WithChecksum,
    qrCode,
    upcA,
    upcE,
    pdf417,
    aztec,
};

// The scanner's name of its format, as the view's console lines write it.
QString cameraBarcodeFormatName(CameraBarcodeFormat format);
ScannedBarcodeFormat toScannedBarcodeFormat(CameraBarcodeFormat format);

// One code of a detection batch.
struct CameraBarcode {
    std::optional<QString> rawValue;
    CameraBarcodeFormat format = CameraBarcodeFormat::unknown;
};

enum class CameraScannerErrorCode { permissionDenied, unsupported, controllerUninitialized, genericError };
QString cameraScannerErrorCodeName(CameraScannerErrorCode code);

struct CameraScannerError {
    CameraScannerErrorCode code = CameraScannerErrorCode::genericError;
    std::optional<QString> message;
};

enum class CameraTorchState { unavailable, off, on };

// The scanner's observable state.
struct CameraScannerState {
    bool isInitialized = false;
    bool isStarting = false;
    bool isRunning = false;
    std::optional<CameraScannerError> error;
    CameraTorchState torch = CameraTorchState::off;
};

// How the view asks for its scanner to be made; the facility may ignore what it cannot do.
struct CameraScannerSettings {
    bool qrCodesOnly = true;
    // Normal detection speed, this long between two reports.
    base::Duration detectionTimeout = std::chrono::milliseconds(200);
    bool backCamera = true;
    bool torchEnabled = false;
    bool returnImage = false;
    bool invertImage = false;
    bool autoZoom = false;
    bool autoStart = true;
};

// The platform's camera barcode scanner. Thread rule: UI thread; its callbacks run there.
// Operations fail with the facility's own errors; after `release` it does nothing more.
class CameraBarcodeScanner {
public:
    struct Listeners {
        std::function<void(const CameraScannerState&)> stateChanged;
        std::function<void(const std::vector<CameraBarcode>&)> detected;
        // A detection error and its stack trace.
        std::function<void(const QString& error, const QString& stack)> detectError;
    };

    virtual ~CameraBarcodeScanner() = default;
    virtual const CameraScannerState& state() const = 0;
    // Replaces the listeners; empty ones stop listening.
    virtual void listen(Listeners listeners) = 0;
    // The square outside which no code is reported, in the view's coordinates.
    virtual void setScanWindow(const QRectF& window) = 0;
    virtual base::Future<void> start() = 0;
    virtual base::Future<void> stop() = 0;
    virtual base::Future<void> pause() = 0;
    virtual base::Future<void> toggleTorch() = 0;
    // 0 is the widest, 1 the closest.
    virtual base::Future<void> setZoomScale(double scale) = 0;
    virtual base::Future<void> release() = 0;
};

// A host without a camera scanner facility: the scanner never leaves the uninitialised
// state, reports nothing, and every operation does nothing.
class NullCameraBarcodeScanner final : public CameraBarcodeScanner {
public:
    const CameraScannerState& state() const override { return _state; }
    void listen(Listeners) override {}
    void setScanWindow(const QRectF&) override {}
    base::Future<void> start() override { return base::completed(); }
    base::Future<void> stop() override { return base::completed(); }
    base::Future<void> pause() override { return base::completed(); }
    base::Future<void> toggleTorch() override { return base::completed(); }
    base::Future<void> setZoomScale(double) override { return base::completed(); }
    base::Future<void> release() override { return base::completed(); }

private:
    CameraScannerState _state;
};

// Makes the camera scanner with the view's settings (`createQrScannerController`).
using CameraScannerFactory = std::function<std::unique_ptr<CameraBarcodeScanner>(const CameraScannerSettings&)>;

// What the page may do with the scanner, each operation bound when the controller is made.
// Thread rule: UI thread; the bound scanner must outlive every call.
struct UIQRViewController {
    std::function<base::Future<void>()> toggleTorch;
    std::function<base::Future<void>()> pauseScanner;
    std::function<base::Future<void>()> resumeScanner;

    // Bound to the scanner's toggle-torch, pause and start.
    static UIQRViewController fromCameraScanner(CameraBarcodeScanner& scanner);
};

// The zoom a pinch asks for: the start clamped to 0..1, moved by half the change of the
// fingers' distance and clamped again; a scale that is not a finite number keeps the start.
double resolveNormalizedQrZoom(double scale, double start);

// The square scan window of side `scanArea` for a view of `size`: centred horizontally,
// its centre `cutOutBottomOffset` above the view's centre.
QRectF qrScanWindow(const QSizeF& size, double scanArea, double cutOutBottomOffset);

// The view's description as the page builds it; every backend gets all of it.
struct UIQRView {
    static constexpr double kCutOutBottomOffset = 32;
    static constexpr QRgb kBorderColor = 0xFF6C82FF;
    static constexpr double kBorderRadius = 18;
    static constexpr double kBorderLength = 38;
    static constexpr double kBorderWidth = 5;

    std::function<void(const ScannedBarcode&)> onScanned;
    std::function<void(bool)> onPermissionChanged;
    std::function<void(const UIQRViewController&)> onControllerAttached;
    base::Duration cooldown = QrScanCooldown::kWindow;
    double scanArea = 0;
    double cutOutBottomOffset = kCutOutBottomOffset;
    QColor borderColor = QColor::fromRgba(kBorderColor);
    double borderRadius = kBorderRadius;
    double borderLength = kBorderLength;
    double borderWidth = kBorderWidth;
};

// The camera scanner backend of the view. It makes its scanner when created and releases it
// when destroyed; each code of a batch passes the cooldown before the page hears of it, at
// most one per batch. Its console lines never reach the log file.
// Thread rule: UI thread. Not guaranteed: that the scanner starts (a host without a camera
// facility never does, and the view stays black).
class CameraScannerQRView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(double scanArea READ scanArea CONSTANT)
    Q_PROPERTY(double cutOutBottomOffset READ cutOutBottomOffset CONSTANT)
    Q_PROPERTY(QColor borderColor READ borderColor CONSTANT)
    Q_PROPERTY(double borderRadius READ borderRadius CONSTANT)
    Q_PROPERTY(double borderLength READ borderLength CONSTANT)
    Q_PROPERTY(double borderWidth READ borderWidth CONSTANT)
    // The scanner is in an error: the view shows plain black.
    Q_PROPERTY(bool hasError READ hasError NOTIFY scannerChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomChanged)

public:
    CameraScannerQRView(UIQRView description, const CameraScannerFactory& createQrScannerController,
                        AppLifecycle& lifecycle, base::Clock& clock, QObject* parent = nullptr);
    ~CameraScannerQRView() override;

    double scanArea() const { return _description.scanArea; }
    double cutOutBottomOffset() const { return _description.cutOutBottomOffset; }
    QColor borderColor() const { return _description.borderColor; }
    double borderRadius() const { return _description.borderRadius; }
    double borderLength() const { return _description.borderLength; }
    double borderWidth() const { return _description.borderWidth; }
    bool hasError() const { return _scanner->state().error.has_value(); }
    double zoom() const { return _zoom; }

    // The view's size changed: the scanner's scan window follows (`_scanWindow`).
    Q_INVOKABLE void setViewSize(double width, double height);
    // The pinch gesture: its start, each update with the number of touching pointers and
    // the scale since the start, and its end.
    Q_INVOKABLE void pinchStarted();
    Q_INVOKABLE void pinchUpdated(int pointerCount, double scale);
    Q_INVOKABLE void pinchFinished();

signals:
    void scannerChanged();
    void zoomChanged();

private:
    void handleControllerStateChanged(const CameraScannerState& state);
    void handleDetect(const std::vector<CameraBarcode>& batch);
    void handleDetectError(const QString& error, const QString& stack);
    void lifecycleChanged(AppLifecycleState::Value state);
    bool scannerUsable() const;

    UIQRView _description;
    QrScanCooldown _cooldown;
    std::unique_ptr<CameraBarcodeScanner> _scanner;
    std::optional<bool> _lastPermission;
    std::optional<CameraScannerErrorCode> _lastErrorLogged;
    double _zoom = 0;
    double _zoomAtStart = 0;
    bool _zooming = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace lumvale
