#pragma once
// What the scan page uses of the application: the picture decoders and their analysis
// service, the host's file selector, the camera scanner (none on this desktop) and the
// settings page behind "Go Settings". Thread rule: UI thread; the views, the window and
// the host's plug-ins outlive it.
#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_service.h"
#include "app/pages/connection/join/scan_qrcode/scan_qrcode_logic.h"
#include "app/provider/view_objects.h"
#include "qr_analysis/qr_barcode_decoder.h"
#include "qr_analysis/qrcode_analysis_platform.h"

#include <QQuickWindow>

#include <memory>

namespace engine {
class FileSelectorPlugin;
class UrlLauncherPlugin;
}  // namespace engine

namespace lumvale {

class ScanQrcodeViews {
public:
    // Null plug-ins: the host has none.
    ScanQrcodeViews(ViewObjects& views, QQuickWindow& window, const TranslationPort& texts, base::Clock& clock,
                    engine::FileSelectorPlugin* fileSelector, engine::UrlLauncherPlugin* urlLauncher);
    ScanQrcodeViews(const ScanQrcodeViews&) = delete;
    ScanQrcodeViews& operator=(const ScanQrcodeViews&) = delete;

    // The controller of a "/scanQrcodePage" route opened with `arguments`.
    std::unique_ptr<ScanQrcodeLogic> logic(const QVariant& arguments);

private:
    void openSettings() const;

    ViewObjects& _views;
    QQuickWindow& _window;
    const TranslationPort& _texts;
    base::Clock& _clock;
    engine::FileSelectorPlugin* _fileSelector;
    engine::UrlLauncherPlugin* _urlLauncher;
    ZxingQrBarcodeDecoder _barcodeDecoder;
    ZxingQrcodeAnalysis _analysis;
    // Past its limit an analysis goes on in the background over the decoders above.
    QrImageAnalysisService _analysisService{_barcodeDecoder, _analysis, _clock};
};

}  // namespace lumvale
