#pragma once
// The scan page's state and actions: it takes one access code from the camera through
// the scanner view, or from a picture the user picks, and closes its route with it.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/after_next_frame.h"
#include "app/widgets/app_lifecycle.h"
#include "app/widgets/permission_util.h"
#include "app/widgets/qr_view.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "ox_uikit/ui_text_styles.h"

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace engine {
class FileSelectorPlugin;
}

namespace lumvale {

class AppNavigator;
class InfoBottomSheet;
class OxAlertDialog;

struct ScanQrcodeServices {
    // The route closes through it.
    AppNavigator& navigator;
    AppToastPort& toasts;
    OxAlertDialog& alerts;
    InfoBottomSheet& helpSheet;
    const TranslationPort& texts;
    base::Clock& clock;
    // The photos permission before a picture is picked.
    PermissionUtil& permissions;
    AppLifecycle& lifecycle;
    // Null: the host has no file selector, and picking a picture fails (logged).
    engine::FileSelectorPlugin* fileSelector = nullptr;
    // The decoded text of a picture (QrImageAnalysisService::analyze), or nothing.
    std::function<base::Future<std::optional<QString>>(const QString& path)> analyzeImage;
    // Makes the scanner view's camera scanner.
    CameraScannerFactory createScanner;
    AfterNextFrameScheduler afterNextFrame;
    // "Go Settings": the system's settings page of the application, where there is one.
    std::function<void()> openSettings;
};

// The route's controller: it lives exactly as long as the route is on the stack, and
// every continuation checks that it still does. Once an access code is accepted the scan
// flow stops and every later detection is ignored, so the route closes once.
// Thread rule: UI thread. Not guaranteed: that the scanner starts (the desktop host has no
// camera facility) or that the picker's picture holds a code.
class ScanQrcodeLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool shouldRequest READ shouldRequest CONSTANT)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY changed)
    Q_PROPERTY(bool analyzingGallery READ analyzingGallery NOTIFY changed)

public:
    static constexpr char kRegistration[] = "ScanQrcodeLogic";
    static constexpr base::Duration kCloseDelay = std::chrono::milliseconds(300);

    ScanQrcodeLogic(ScanQrcodeServices services, const QVariant& arguments, QObject* parent = nullptr);
    ~ScanQrcodeLogic() override;

    bool shouldRequest() const { return _shouldRequest; }
    bool torchOn() const { return _torchOn; }
    bool analyzingGallery() const { return _analyzingGallery; }
    bool stopped() const { return _stopped; }

    // The side of the square scan window for a screen `width` wide.
    Q_INVOKABLE static double scanAreaFor(double width);
    // The header's top: the inset plus the larger of 14 % of the height and 68.
    Q_INVOKABLE static double headerTopFor(double topInset, double height);
    // The action row's distance from the bottom.
    Q_INVOKABLE static double bottomActionsOffsetFor(double bottomInset, double height);

    // The enable view's marked word: bold, 15, in `primaryText`.
    Q_INVOKABLE static lumvale::UITextStyle cameraTipHighlight(const QColor& primaryText) {
        return {primaryText, 15, 700};
    }

    // The scanner view's model for `view`, which owns it (and releases its scanner with it).
    Q_INVOKABLE lumvale::CameraScannerQRView* attachScanner(QQuickItem* view, double scanArea);

    Q_INVOKABLE void onAlbumTap();
    Q_INVOKABLE void onFlashlightTap();
    Q_INVOKABLE void showQrHelp();
    Q_INVOKABLE void goSettings();
    // The back button: the page closes without a result.
    Q_INVOKABLE void back();

    // The scanner view's callbacks.
    void onControllerAttached(const UIQRViewController& controller);
    void onPermissionChanged(bool granted);
    void parseScanValue(const ScannedBarcode& barcode);

signals:
    void changed();

private:
    base::Future<void> handleScannedPayload(QString text, QString source);
    base::Future<void> handleAccessCodePayload(QString code, QString source);
    base::Future<void> albumTap();
    base::Future<void> pickImageFromGallery();
    base::Future<void> scanQRFromImage(QString path);
    base::Future<void> toggleTorch();
    base::Future<void> pauseScanner();
    base::Future<void> resumeScanner();
    base::Future<void> nextFrame();
    void setAnalyzing(bool analyzing);
    void close(const QVariant& result);
    std::string translated(const char* key) const { return _services.texts.translate(key); }

    ScanQrcodeServices _services;
    bool _shouldRequest = true;
    bool _stopped = false;
    // The route's close has been asked for: the page counts as closed from then on.
    bool _closing = false;
    std::optional<UIQRViewController> _scannerController;
    // The scanner view whose controller that is (compared only, never used).
    const CameraScannerQRView* _scannerView = nullptr;
    bool _torchOn = false;
    bool _analyzingGallery = false;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
