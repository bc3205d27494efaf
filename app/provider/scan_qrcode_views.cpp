/*
 * Makes a scan page's controller by filling its services with the views' objects, the host's
 * plug-ins and callbacks into this object. Picture analysis, tasks put off to the next frame and
 * the request for the settings page come back here through those callbacks. This object must
 * therefore outlive each controller it makes.
 */
#include "app/provider/scan_qrcode_views.h"

#include "app/pages/connection/join/scan_qrcode/camera_settings_page.h"
#include "app/utils/logan/logan.h"
#include "engine/plugins/url_launcher_plugin.h"

namespace lumvale {

ScanQrcodeViews::ScanQrcodeViews(ViewObjects& views, QQuickWindow& window, const TranslationPort& texts,
                                 base::Clock& clock, engine::FileSelectorPlugin* fileSelector,
                                 engine::UrlLauncherPlugin* urlLauncher)
    : _views(views),
      _window(window),
      _texts(texts),
      _clock(clock),
      _fileSelector(fileSelector),
      _urlLauncher(urlLauncher) {}

std::unique_ptr<ScanQrcodeLogic> ScanQrcodeViews::logic(const QVariant& arguments) {
    return std::make_unique<ScanQrcodeLogic>(
        ScanQrcodeServices{
            .navigator = _views.navigator,
            .toasts = _views.toast,
            .alerts = _views.alerts,
            .helpSheet = _views.infoSheets,
            .texts = _texts,
            .clock = _clock,
            .permissions = _views.permissions,
            .lifecycle = _views.lifecycle,
            .fileSelector = _fileSelector,
            .analyzeImage = [this](const QString& path) { return _analysisService.analyze(path); },
            // The desktop host has no camera barcode scanner: the scanner never starts and its view stays black.
            .createScanner = [](const CameraScannerSettings&) { return std::make_unique<NullCameraBarcodeScanner>(); },
            .afterNextFrame = [this](std::function<void()> task) { runAfterNextFrame(&_window, std::move(task)); },
            .openSettings = [this] { openSettings(); },
        },
        arguments);
}

// Without an address there is nothing to launch, so the method logs that and stops before it looks
// at the plug-in.
void ScanQrcodeViews::openSettings() const {
    const std::optional<std::string> address = cameraSettingsAddress();
    if (!address) {
        Logan::code("ScanQrcode: this desktop has no camera settings page to open", true, std::string("ScanQrcode"));
        return;
    }
    // A host without the plug-in and a launch that returns false end in the same error entry; the
    // null test comes first because the pointer may be null.
    if (!_urlLauncher || !_urlLauncher->launchUrl(*address)) {
        Logan::error("ScanQrcode: the camera settings page could not be opened", std::string("ScanQrcode"), true);
    }
}

}  // namespace lumvale
