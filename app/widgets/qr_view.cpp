/*
 * Drives a camera barcode scanner on behalf of a page and keeps the state of the view around it.
 * The constructor makes the scanner, attaches listeners, hands the page its controller and starts
 * scanning. Detected batches are mapped to the reported formats and filtered by the cooldown
 * before the page's callback runs, while state changes become permission reports and signals.
 * Application lifecycle changes and pinches turn into scanner operations, whose failures are
 * written to the console unless the view has gone. The destructor cuts these paths before it
 * releases the scanner, which lives on until the release has ended.
 */
#include "app/widgets/qr_view.h"

#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace lumvale {

namespace {

const std::string kTag = "ScanQrcode";

// The view's lines: printed when the log's console printing is on, never written to the file.
void consoleLine(const QString& message) { Logan::code(message.toStdString(), /*isWrite=*/false, kTag); }
void consoleErrorLine(const QString& message) { Logan::error(message.toStdString(), kTag, /*isWrite=*/false); }

QString errorWithStack(std::exception_ptr error) {
    return QString::fromStdString(LoganErrorSummary::describe(error)) + QLatin1Char('\n') +
           QString::fromStdString(LoganErrorSummary::stackSummary());
}

// Ties a scanner format to its console name and to the format the page receives.
struct CameraFormatRow {
    CameraBarcodeFormat format;
    const char* name;
    ScannedBarcodeFormat scanned;
};

// Several scanner formats share one reported format: the three ITF variants become `itf`, and
// `unknown` and `all` become `unknownFormat`. A new CameraBarcodeFormat value needs a row here and
// a larger array size.
constexpr std::array<CameraFormatRow, 17> kCameraFormats{{
    {CameraBarcodeFormat::unknown, "unknown", ScannedBarcodeFormat::unknownFormat},
    {CameraBarcodeFormat::all, "all", ScannedBarcodeFormat::unknownFormat},
    {CameraBarcodeFormat::code128, "code128", ScannedBarcodeFormat::code128},
    {CameraBarcodeFormat::code39, "code39", ScannedBarcodeFormat::code39},
    {CameraBarcodeFormat::code93, "code93", ScannedBarcodeFormat::code93},
    {CameraBarcodeFormat::codabar, "codabar", ScannedBarcodeFormat::codabar},
    {CameraBarcodeFormat::dataMatrix, "dataMatrix", ScannedBarcodeFormat::dataMatrix},
    {CameraBarcodeFormat::ean13, "ean13", ScannedBarcodeFormat::ean13},
    {CameraBarcodeFormat::ean8, "ean8", ScannedBarcodeFormat::ean8},
    {CameraBarcodeFormat::itf14, "itf14", ScannedBarcodeFormat::itf},
    {CameraBarcodeFormat::itf2of5, "itf2of5", ScannedBarcodeFormat::itf},
    {CameraBarcodeFormat::itf2of5WithChecksum, "itf2of5WithChecksum", ScannedBarcodeFormat::itf},
    {CameraBarcodeFormat::qrCode, "qrCode", ScannedBarcodeFormat::qrcode},
    {CameraBarcodeFormat::upcA, "upcA", ScannedBarcodeFormat::upcA},
    {CameraBarcodeFormat::upcE, "upcE", ScannedBarcodeFormat::upcE},
    {CameraBarcodeFormat::pdf417, "pdf417", ScannedBarcodeFormat::pdf417},
    {CameraBarcodeFormat::aztec, "aztec", ScannedBarcodeFormat::aztec},
}};

// Relies on the table having a row for the format asked for, since the search result is
// dereferenced without comparing it with the end.
const CameraFormatRow& rowOf(CameraBarcodeFormat format) {
    return *std::find_if(kCameraFormats.begin(), kCameraFormats.end(),
                         [format](const CameraFormatRow& row) { return row.format == format; });
}

// Sends the failure of a scanner operation to `onError`, once it has ended; nothing once
// `alive` is gone. A listener, not a coroutine: an operation still running when the view
// goes leaves nothing suspended behind.
void watchOperation(const base::Future<void>& operation, std::weak_ptr<bool> alive,
                    std::function<void(std::exception_ptr)> onError) {
    operation.onComplete([alive = std::move(alive), onError = std::move(onError)](const base::Future<void>& done) {
        // The weak pointer expires when the view's destructor drops `_alive`, so a late failure is
        // not reported after that.
        if (!done.hasError() || alive.expired()) return;
        // Reading the result throws the stored failure, which is how it becomes an exception_ptr
        // for the handler.
        try {
            done.result();
        } catch (...) {
            onError(std::current_exception());
        }
    });
}

}  // namespace

// The enum value is the index, so the names must stay in the order of ScannedBarcodeFormat:
// `aztec` is 0 and `unknownFormat` is 17. Inserting a value in just one of the two shifts the
// names after it.
QString scannedBarcodeFormatName(ScannedBarcodeFormat format) {
    static constexpr std::array<const char*, 18> kNames{
        "AZTEC",  "CODABAR",  "CODE_39", "CODE_93", "CODE_128", "DATA_MATRIX",  "EAN_8", "EAN_13",
        "ITF",    "MAXICODE", "PDF_417", "QR_CODE", "RSS14",    "RSS_EXPANDED", "UPC_A", "UPC_E",
        "UPC_EAN_EXTENSION", "UNKNOWN"};
    return QString::fromLatin1(kNames[static_cast<std::size_t>(format)]);
}

QString cameraBarcodeFormatName(CameraBarcodeFormat format) { return QString::fromLatin1(rowOf(format).name); }

ScannedBarcodeFormat toScannedBarcodeFormat(CameraBarcodeFormat format) { return rowOf(format).scanned; }

QString cameraScannerErrorCodeName(CameraScannerErrorCode code) {
    // Having no default lets the compiler warn about an unhandled code; `genericError` leaves the
    // switch and shares the final return.
    switch (code) {
        case CameraScannerErrorCode::permissionDenied:
            return QStringLiteral("permissionDenied");
        case CameraScannerErrorCode::unsupported:
            return QStringLiteral("unsupported");
        case CameraScannerErrorCode::controllerUninitialized:
            return QStringLiteral("controllerUninitialized");
        case CameraScannerErrorCode::genericError:
            break;
    }
    return QStringLiteral("genericError");
}

UIQRViewController UIQRViewController::fromCameraScanner(CameraBarcodeScanner& scanner) {
    return {
        .toggleTorch = [&scanner] { return scanner.toggleTorch(); },
        .pauseScanner = [&scanner] { return scanner.pause(); },
        .resumeScanner = [&scanner] { return scanner.start(); },
    };
}

// A pinch to 1.6 times from 0.2 gives 0.2 + 0.6 * 0.5 = 0.5; a scale of 3 would give 1.2 and is
// held at 1.
double resolveNormalizedQrZoom(double scale, double start) {
    const double base = std::clamp(start, 0.0, 1.0);
    // Checked first because a NaN would pass through std::clamp unchanged and reach the scanner as
    // a zoom.
    if (!std::isfinite(scale)) return base;
    return std::clamp(base + (scale - 1) * 0.5, 0.0, 1.0);
}

// For a view of 400 by 800, a side of 240 and an offset of 32, the centre is (200, 368) and the
// window starts at (80, 248). The result is not clipped to the view.
QRectF qrScanWindow(const QSizeF& size, double scanArea, double cutOutBottomOffset) {
    const QPointF centre(size.width() / 2, size.height() / 2 - cutOutBottomOffset);
    return {centre.x() - scanArea / 2, centre.y() - scanArea / 2, scanArea, scanArea};
}

// The cooldown reads its window from `_description`, not from the moved-from parameter, so
// `_description` must stay declared before `_cooldown`. The factory must return a scanner, as it
// is used at once.
CameraScannerQRView::CameraScannerQRView(UIQRView description, const CameraScannerFactory& createQrScannerController,
                                         AppLifecycle& lifecycle, base::Clock& clock, QObject* parent)
    : QObject(parent), _description(std::move(description)), _cooldown(clock, _description.cooldown) {
    connect(&lifecycle, &AppLifecycle::stateChanged, this, &CameraScannerQRView::lifecycleChanged);
    _scanner = createQrScannerController(CameraScannerSettings{});
    // Listening comes before start(), so that state changes caused by the start are heard. The
    // callbacks hold a bare `this`, which is why the destructor replaces them.
    _scanner->listen({
        .stateChanged = [this](const CameraScannerState& state) { handleControllerStateChanged(state); },
        .detected = [this](const std::vector<CameraBarcode>& batch) { handleDetect(batch); },
        .detectError = [this](const QString& error, const QString& stack) { handleDetectError(error, stack); },
    });
    // The page's callback runs while this constructor is still at work and before the scanner is
    // started.
    if (_description.onControllerAttached) _description.onControllerAttached(UIQRViewController::fromCameraScanner(*_scanner));
    consoleLine(QStringLiteral("UIQRView: camera scanner controller created"));
    // The scanner starts by itself when its view is first shown.
    watchOperation(_scanner->start(), _alive, [](std::exception_ptr error) {
        consoleErrorLine(QStringLiteral("UIQRView: start error: ") + errorWithStack(error));
    });
}

CameraScannerQRView::~CameraScannerQRView() {
    // Expires the weak pointers held by watched operations, so that those still running report
    // nothing more.
    _alive.reset();
    // The old listeners point to this view and the scanner outlives it, so they must go before the
    // release begins.
    _scanner->listen({});
    _cooldown.dispose();
    // The release goes on after the view, which keeps the scanner until it has ended.
    auto scanner = std::shared_ptr<CameraBarcodeScanner>(std::move(_scanner));
    const base::Future<void> released = scanner->release();
    // The listener's copy of the shared pointer is what keeps the scanner alive until the release
    // ends; without it the scanner would be destroyed on leaving the destructor.
    released.onComplete([scanner](const base::Future<void>& done) {
        if (!done.hasError()) return;
        try {
            done.result();
        } catch (...) {
            consoleErrorLine(QStringLiteral("UIQRView: release error: ") + errorWithStack(std::current_exception()));
        }
    });
}

void CameraScannerQRView::setViewSize(double width, double height) {
    _scanner->setScanWindow(qrScanWindow(QSizeF(width, height), _description.scanArea, _description.cutOutBottomOffset));
}

// A denied permission is the one error that makes an initialised scanner unusable; with other
// codes it still counts as usable.
bool CameraScannerQRView::scannerUsable() const {
    const CameraScannerState& state = _scanner->state();
    return state.isInitialized &&
           !(state.error && state.error->code == CameraScannerErrorCode::permissionDenied);
}

void CameraScannerQRView::handleControllerStateChanged(const CameraScannerState& state) {
    // Writes an error when its code differs from that of the previous state, so repeated states
    // with the same code give one line. A state without an error clears the memory, and the same
    // code is then written again.
    if (state.error && _lastErrorLogged != state.error->code) {
        consoleErrorLine(QStringLiteral("UIQRView: scanner error ") + cameraScannerErrorCodeName(state.error->code) +
                         QLatin1Char(' ') + state.error->message.value_or(QString()));
    }
    _lastErrorLogged = state.error ? std::optional(state.error->code) : std::nullopt;
    emit scannerChanged();
    const bool usable = scannerUsable();
    // Empty until the first state arrives, so that one is reported whichever value it has;
    // afterwards the page hears of changes alone. A scanner not yet initialised is reported as
    // false.
    if (_lastPermission == usable) return;
    _lastPermission = usable;
    consoleLine(QStringLiteral("UIQRView: controller state permission -> ") +
                (usable ? QStringLiteral("true") : QStringLiteral("false")));
    if (_description.onPermissionChanged) _description.onPermissionChanged(usable);
}

// Codes are tried in order until one passes. If A is a repeat and B is new in the batch A, B, C,
// then A is dropped, B is reported and C is not looked at, so C leaves no trace in the cooldown.
void CameraScannerQRView::handleDetect(const std::vector<CameraBarcode>& batch) {
    for (const CameraBarcode& barcode : batch) {
        const ScannedBarcodeFormat format = toScannedBarcodeFormat(barcode.format);
        const qsizetype rawLength = barcode.rawValue ? barcode.rawValue->toUcs4().size() : 0;
        consoleLine(QStringLiteral("UIQRView: detected format=") + cameraBarcodeFormatName(barcode.format) +
                    QStringLiteral(" rawLength=") + QString::number(rawLength));
        // The cooldown gets the mapped name, so the same text read first as `itf14` and then as
        // `itf2of5` counts as a repeat: both are "ITF".
        if (_cooldown.shouldEmit(barcode.rawValue, scannedBarcodeFormatName(format))) {
            if (_description.onScanned) _description.onScanned(ScannedBarcode{barcode.rawValue, format});
            return;
        }
        consoleLine(QStringLiteral("UIQRView: duplicate scan ignored during cooldown"));
    }
}

void CameraScannerQRView::handleDetectError(const QString& error, const QString& stack) {
    consoleErrorLine(QStringLiteral("UIQRView: detect error: ") + error + QLatin1Char('\n') + stack);
}

void CameraScannerQRView::lifecycleChanged(AppLifecycleState::Value state) {
    // Until the scanner is initialised, or while permission is denied, lifecycle changes send it
    // no operation.
    if (!scannerUsable()) return;
    const auto onError = [](std::exception_ptr error) {
        consoleErrorLine(QStringLiteral("UIQRView: lifecycle error: ") + errorWithStack(error));
    };
    switch (state) {
        case AppLifecycleState::resumed:
            consoleLine(QStringLiteral("UIQRView: lifecycle -> resume scanner"));
            watchOperation(_scanner->start(), _alive, onError);
            return;
        // `inactive` stops the scanner, whereas the three states below merely pause it; `resumed`
        // uses start() to come back from either.
        case AppLifecycleState::inactive:
            consoleLine(QStringLiteral("UIQRView: lifecycle -> stop scanner"));
            watchOperation(_scanner->stop(), _alive, onError);
            return;
        case AppLifecycleState::detached:
        case AppLifecycleState::hidden:
        case AppLifecycleState::paused:
            consoleLine(QStringLiteral("UIQRView: lifecycle -> pause scanner"));
            watchOperation(_scanner->pause(), _alive, onError);
            return;
    }
}

void CameraScannerQRView::pinchStarted() {
    _zoomAtStart = _zoom;
    _zooming = false;
}

void CameraScannerQRView::pinchUpdated(int pointerCount, double scale) {
    // A single finger is no pinch, and zoom is not sent to a scanner that is not running.
    if (pointerCount < 2 || !_scanner->state().isRunning) return;
    // The first update that gets this far fixes the starting zoom, so later scales in the gesture
    // are all applied to the same base and do not compound.
    if (!_zooming) {
        _zooming = true;
        _zoomAtStart = _zoom;
    }
    const double target = resolveNormalizedQrZoom(scale, _zoomAtStart);
    // Skips steps too small to matter, measured from the last zoom taken, so a slow pinch still
    // adds up. From zoom 0, a scale of 1.008 asks for 0.004 and is skipped; 1.012 asks for 0.006
    // and is sent.
    if (std::abs(target - _zoom) < 0.005) return;
    _zoom = target;
    // The new zoom is announced without waiting for the scanner; if the operation fails, the
    // failure is logged and `_zoom` keeps the new value.
    emit zoomChanged();
    watchOperation(_scanner->setZoomScale(target), _alive, [](std::exception_ptr error) {
        consoleErrorLine(QStringLiteral("UIQRView: zoom error: ") + errorWithStack(error));
    });
}

void CameraScannerQRView::pinchFinished() {
    // A gesture with no update from two fingers on a running scanner ends without a line.
    if (!_zooming) return;
    _zooming = false;
    consoleLine(QStringLiteral("UIQRView: pinch zoom -> ") + QString::number(_zoom, 'f', 3));
}

}  // namespace lumvale
