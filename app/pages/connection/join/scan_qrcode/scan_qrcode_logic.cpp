/*
 * Runs the scan page from two inputs, live detections and a picked picture, which meet in
 * `handleScannedPayload`. An accepted code sets `_stopped`, pauses the scanner, waits briefly and
 * closes the route with the code; an unsupported one shows a toast and leaves the flow open.
 * `_closing` marks the page as leaving, and `_analyzingGallery` keeps a second picture from being
 * picked during an analysis. The page can be deleted during a wait, so coroutines take a lifetime
 * watch first and test it before touching members again.
 */
#include "app/pages/connection/join/scan_qrcode/scan_qrcode_logic.h"

#include "app/pages/connection/join/gallery_permission_resolver.h"
#include "app/pages/connection/join/scan_qrcode/scan_qrcode_payload.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/info_bottom_sheet.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"
#include "engine/plugins/file_selector_plugin.h"

#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>
#include <stdexcept>

namespace lumvale {

namespace {

const std::string kScanQrcodeTag = "ScanQrcode";

void logLine(const QString& message) { Logan::code(message.toStdString(), /*isWrite=*/true, kScanQrcodeTag); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool grantedOrLimited(PermissionStatus status) {
    return status == PermissionStatus::granted || status == PermissionStatus::limited;
}

// The picker offers pictures only.
std::vector<engine::FileTypeGroup> imageTypes() {
    return {{"Images", {"png", "jpg", "jpeg", "gif", "bmp", "webp"}}};
}

// "<what> errorType=<type> stack=<stack>", an error line written to the file, and the log
// flushed without waiting. It touches no page, so it may run after the page has gone.
void logError(const std::string& what, std::exception_ptr error) {
    // Only the exception's type and the stack are logged here, not its message.
    Logan::error(
        what + " errorType=" + LoganErrorSummary::typeName(error) + " stack=" + LoganErrorSummary::stackSummary(),
        kScanQrcodeTag, /*isWrite=*/true);
    base::spawn(Logan::flush());
}

}  // namespace

ScanQrcodeLogic::ScanQrcodeLogic(ScanQrcodeServices services, const QVariant& arguments, QObject* parent)
    : QObject(parent), _services(std::move(services)) {
    // "allowNativeActivity" changes nothing here: the desktop has no native scanner activity.
    const QVariant value = arguments.toMap().value(QStringLiteral("shouldRequest"));
    // Only a real bool is taken: a missing key, arguments that are no map, or the string "false"
    // all leave the value true.
    _shouldRequest = value.metaType() == QMetaType::fromType<bool>() ? value.toBool() : true;
}

ScanQrcodeLogic::~ScanQrcodeLogic() = default;

double ScanQrcodeLogic::scanAreaFor(double width) {
    // Above 390 the answer is 286, since width - 96 is then already over 294. At 390 it is 252,
    // and below 324 the margin decides: 300 gives 228.
    return width > 390 ? std::min(width - 96, 286.0) : std::min(width - 72, 252.0);
}

// The fixed 68 takes over below a height of about 486: 800 gives 112 under the inset, 400 would
// give 56 and so gets 68.
double ScanQrcodeLogic::headerTopFor(double topInset, double height) { return topInset + std::max(height * 0.14, 68.0); }

double ScanQrcodeLogic::bottomActionsOffsetFor(double bottomInset, double height) {
    // With an inset of 34, a height of 800 gives 88 (against 82), while 700 gives 82 (against 77).
    return std::max(bottomInset + 48, height * 0.11);
}

CameraScannerQRView* ScanQrcodeLogic::attachScanner(QQuickItem* view, double scanArea) {
    // The view may outlive the page while its route slides out: its callbacks check for it.
    const QPointer<ScanQrcodeLogic> page(this);
    UIQRView description{
        .onScanned = [page](const ScannedBarcode& barcode) {
            if (page) page->parseScanValue(barcode);
        },
        .onPermissionChanged = [page](bool granted) {
            if (page) page->onPermissionChanged(granted);
        },
        .onControllerAttached = [page](const UIQRViewController& controller) {
            if (page) page->onControllerAttached(controller);
        },
        .scanArea = scanArea,
    };
    auto* scanner = new CameraScannerQRView(std::move(description), _services.createScanner, _services.lifecycle,
                                            _services.clock, view);
    // The view owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(scanner, QQmlEngine::CppOwnership);
    _scannerView = scanner;
    // Without its view the controller's scanner is gone; a newer view's controller stays.
    connect(scanner, &QObject::destroyed, this, [this, scanner] {
        // A later `attachScanner` has already replaced `_scannerView`, so the older view's late
        // destruction must not clear the newer controller. The pointer is only compared, as its
        // object is being destroyed.
        if (_scannerView != scanner) return;
        _scannerView = nullptr;
        _scannerController.reset();
    });
    return scanner;
}

void ScanQrcodeLogic::onControllerAttached(const UIQRViewController& controller) {
    // Until this runs the controller is empty: pausing and resuming then complete at once, and the
    // flashlight tap does nothing.
    _scannerController = controller;
    logLine(QStringLiteral("ScanQrcode: scanner controller attached"));
}

void ScanQrcodeLogic::onPermissionChanged(bool granted) {
    logLine(QStringLiteral("ScanQrcode: camera permission set -> ") + boolText(granted));
}

void ScanQrcodeLogic::parseScanValue(const ScannedBarcode& barcode) {
    // Counts code points, not UTF-16 units: one emoji outside the basic plane counts 1 here but 2
    // in QString::size(). A detection without text logs 0 and is dropped below.
    const qsizetype rawLength = barcode.code ? barcode.code->toUcs4().size() : 0;
    logLine(QStringLiteral("parse live scan format=") + scannedBarcodeFormatName(barcode.format) +
            QStringLiteral(" rawLength=") + QString::number(rawLength) + QStringLiteral(" stop=") + boolText(_stopped));
    if (_stopped) {
        logLine(QStringLiteral("ScanQrcode: ignored because scan flow is stopped"));
        return;
    }
    if (barcode.code) base::spawn(handleScannedPayload(*barcode.code, QStringLiteral("live")));
}

// Both strings are taken by value because the coroutine can outlast the barcode they were read
// from.
base::Future<void> ScanQrcodeLogic::handleScannedPayload(QString text, QString source) {
    const ScanQrcodePayload payload = ScanQrcodePayload::parse(text);
    const bool isCode = payload.kind() == ScanQrcodePayloadKind::accessCode;
    logLine(QStringLiteral("ScanQrcode: resolved ") + source + QStringLiteral(" payload kind=") +
            (isCode ? QStringLiteral("accessCode") : QStringLiteral("invalid")));
    if (!isCode) {
        logLine(QStringLiteral("ScanQrcode: ") + source + QStringLiteral(" payload is unsupported"));
        // `_stopped` stays false here, so a later detection or another picture can still deliver a
        // code.
        _services.toasts.showFailure(translated("scan_qrCodeParsingError"));
        co_return;
    }
    const base::Future<void> handled = handleAccessCodePayload(*payload.code(), source);
    co_await handled;
}

base::Future<void> ScanQrcodeLogic::handleAccessCodePayload(QString code, QString source) {
    // Before anything is awaited: detections already on their way are ignored.
    _stopped = true;
    // Taken while the page surely exists and kept in the coroutine's frame, so it can be tested
    // after the page is gone.
    const base::LifetimeWatch alive = _lifetime.watch();
    logLine(QStringLiteral("ScanQrcode: ") + source + QStringLiteral(" access code parsed -> return to hub"));
    try {
        const base::Future<void> paused = pauseScanner();
        co_await paused;
    } catch (...) {
        // The code is accepted: a scanner that cannot pause must not keep it from the caller.
        logError("pause scanner", std::current_exception());
    }
    // Tested after the catch too, because a failed pause may also have outlasted the page, and the
    // delay below reads `_services`.
    if (!alive) co_return;
    const base::Future<void> waited = base::delay(kCloseDelay, _services.clock);
    co_await waited;
    // The page may have gone during the 300 ms. If the back button was used meanwhile, `close` has
    // already run and ignores this code.
    if (alive) close(code);
}

void ScanQrcodeLogic::onAlbumTap() { base::spawn(albumTap()); }

// Reads the permission first and asks only when it is neither granted nor limited. The picker
// opens only if the final status is one of those two.
base::Future<void> ScanQrcodeLogic::albumTap() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<AppPermission> resolving = resolveGalleryPermission();
    const AppPermission permission = co_await resolving;
    if (!alive) co_return;
    const base::Future<PermissionStatus> reading = _services.permissions.status(permission);
    PermissionStatus status = co_await reading;
    if (!alive) co_return;
    if (!grantedOrLimited(status)) {
        const base::Future<PermissionStatus> asking = _services.permissions.request(permission);
        status = co_await asking;
        if (!alive) co_return;
    }
    if (!grantedOrLimited(status)) {
        // Only these two refusals lead to the settings prompt; any other status ends the tap
        // silently.
        if (status == PermissionStatus::denied || status == PermissionStatus::permanentlyDenied) {
            // Not awaited, so the tap ends while the prompt is open. The button gets its own copy
            // of `openSettings` and therefore does not need the page.
            base::spawn(_services.alerts.showReplacing(
                QString::fromStdString(translated("permission_goToSettings")),
                QString::fromStdString(translated("permission_photo_required_content")),
                [openSettings = _services.openSettings] {
                    if (openSettings) openSettings();
                },
                QString::fromStdString(translated("permission_photo_required_title")), QString::fromStdString(translated("base_cancel")),
                std::nullopt, {}, /*showCancel=*/true));
        }
        co_return;
    }
    const base::Future<void> picking = pickImageFromGallery();
    co_await picking;
}

base::Future<void> ScanQrcodeLogic::pickImageFromGallery() {
    // A tap during an analysis is dropped before the scanner is paused or a picker is opened.
    if (_analyzingGallery) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    try {
        const base::Future<void> paused = pauseScanner();
        co_await paused;
        if (!alive) co_return;
        // Thrown inside the try on purpose: the catch logs it, and the scanner paused above is
        // resumed at the end.
        if (!_services.fileSelector) throw std::runtime_error("the host has no file selector");
        const base::Future<std::optional<std::string>> picking = _services.fileSelector->openFile(imageTypes());
        const std::optional<std::string> path = co_await picking;
        if (!alive) co_return;
        // No path means nothing was picked; control goes straight to the resume below.
        if (path) {
            const base::Future<void> scanned = scanQRFromImage(QString::fromStdString(*path));
            co_await scanned;
        }
    } catch (...) {
        logError("gallery selection", std::current_exception());
    }
    // Brings the scanner back after a cancelled or failed pick, but not once a code was accepted
    // or the page is closing. After a picture without a code, `scanQRFromImage` has already
    // resumed it, so resuming is then asked for twice.
    if (alive && !_closing && !_stopped && !_analyzingGallery) {
        try {
            const base::Future<void> resumed = resumeScanner();
            co_await resumed;
        } catch (...) {
            logError("resume scanner", std::current_exception());
        }
    }
}

base::Future<void> ScanQrcodeLogic::scanQRFromImage(QString path) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // `alive` is tested first, so `_closing` is not read once the page has been deleted.
    const auto open = [&] { return alive && !_closing; };
    if (!open()) co_return;
    setAnalyzing(true);
    // Lets the analyzing state reach the screen before the decoding starts, as the barcode decoder
    // runs synchronously on the UI thread.
    const base::Future<void> drawn = nextFrame();
    co_await drawn;
    if (!open()) co_return;
    try {
        logLine(QStringLiteral("gallery QR analysis started"));
        const base::Future<std::optional<QString>> analysing = _services.analyzeImage(path);
        const std::optional<QString> text = co_await analysing;
        if (open()) {
            if (!text) {
                logLine(QStringLiteral("ScanQrcode: gallery QR analysis returned null"));
                _services.toasts.showFailure(translated("scan_qrCodeParsingError"));
            } else {
                logLine(QStringLiteral("ScanQrcode: gallery QR analysis succeeded"));
                const base::Future<void> handled = handleScannedPayload(*text, QStringLiteral("gallery"));
                // For an access code this returns only after `close` was called, so `open()` is
                // false below and the analyzing state stays on until the page goes.
                co_await handled;
            }
        }
    } catch (...) {
        logError("gallery QR analysis", std::current_exception());
        if (open()) _services.toasts.showFailure(translated("scan_qrCodeParsingError"));
    }
    if (!open()) co_return;
    setAnalyzing(false);
    // A live detection already on its way may have been accepted during the analysis; the scanner
    // must then stay paused until the route closes.
    if (_stopped) co_return;
    // Outside the try above: a failure here reaches `pickImageFromGallery`, which logs it and
    // tries to resume once more.
    const base::Future<void> resumed = resumeScanner();
    co_await resumed;
}

void ScanQrcodeLogic::onFlashlightTap() { base::spawn(toggleTorch()); }

base::Future<void> ScanQrcodeLogic::toggleTorch() {
    if (!_scannerController) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    try {
        const base::Future<void> toggled = _scannerController->toggleTorch();
        co_await toggled;
        if (!alive || _closing) co_return;
        // The flag is flipped here rather than read from the scanner, so it changes only after the
        // toggle succeeded; a failure leaves it as it was.
        _torchOn = !_torchOn;
        emit changed();
    } catch (...) {
        logError("toggle flashlight", std::current_exception());
    }
}

void ScanQrcodeLogic::showQrHelp() {
    base::spawn(_services.helpSheet.show(QString::fromStdString(translated("base_gotIt")),
                                         QString::fromStdString(translated("scan_qrHelpContent")),
                                         QStringLiteral("qrc:/asset/svg/device_access_code.svg"),
                                         QString::fromStdString(translated("scan_qrHelpTitle"))));
}

void ScanQrcodeLogic::goSettings() {
    // Calling an empty std::function would throw, and a host without a settings page may leave
    // this one empty.
    if (_services.openSettings) _services.openSettings();
}

// The null result is no QString, so `openAccessCodeScanner` answers none.
void ScanQrcodeLogic::back() { close(QVariant()); }

base::Future<void> ScanQrcodeLogic::pauseScanner() {
    // A completed future lets callers await in the same way whether or not a scanner view is
    // attached.
    if (!_scannerController) return base::completed();
    return _scannerController->pauseScanner();
}

base::Future<void> ScanQrcodeLogic::resumeScanner() {
    if (!_scannerController) return base::completed();
    return _scannerController->resumeScanner();
}

base::Future<void> ScanQrcodeLogic::nextFrame() {
    // Shared with the callback, so the completer still exists when the frame comes, even after
    // this function has returned. Without a scheduler the wait ends at once instead of hanging.
    auto drawn = std::make_shared<base::Completer<void>>();
    if (_services.afterNextFrame) {
        _services.afterNextFrame([drawn] { drawn->complete(); });
    } else {
        drawn->complete();
    }
    return drawn->future();
}

void ScanQrcodeLogic::setAnalyzing(bool analyzing) {
    // Skips the signal when nothing changes, so bindings are not evaluated again for no reason.
    if (_analyzingGallery == analyzing) return;
    _analyzingGallery = analyzing;
    emit changed();
}

void ScanQrcodeLogic::close(const QVariant& result) {
    // The first call decides the result; later ones are dropped, whatever they carry.
    if (_closing) return;
    _closing = true;
    // On the next turn: the caller may be this page's own view, and closing deletes this.
    AppNavigator& navigator = _services.navigator;
    // Queued on the navigator, not on this page, so the lambda must hold all it needs: the
    // navigator by reference, a guarded page pointer and a copy of the result.
    QMetaObject::invokeMethod(
        &navigator,
        [&navigator, page = QPointer<QObject>(this), result] {
            if (!page) return;
            const auto& stack = navigator.stack();
            // Looks the route up by its controller rather than taking the top of the stack, where
            // another route may lie above this one. If it is no longer there, nothing is removed.
            const auto route = std::find_if(stack.begin(), stack.end(), [&](const auto& candidate) {
                return candidate->hasController() && candidate->controller() == page;
            });
            if (route != stack.end()) navigator.removeRoute((*route)->id(), result);
        },
        Qt::QueuedConnection);
}

}  // namespace lumvale
