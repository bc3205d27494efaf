#pragma once
// Reads a QR code out of a picture the user picked from the gallery.
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QString>

#include <functional>
#include <optional>

namespace lumvale {

class QrBarcodeDecoder;
class QrcodeAnalysisPlatform;
struct QrGalleryPrepareResult;

// Prepares three candidates of the picture in a one-shot worker, tries the barcode decoder
// on each, then the second reader on each, then the barcode decoder on the picked file itself.
// Thread rule: UI thread; the decoders are called one after another, never in parallel.
// Past the time limit `analyze` answers nothing while the work goes on and removes its
// directory when it ends: the decoders must outlive that work, not only the call.
// Turning the text into an access code is the caller's job.
class QrImageAnalysisService {
public:
    using Prepare = std::function<base::Future<std::optional<QrGalleryPrepareResult>>(const QString&)>;
    static constexpr base::Duration kTimeout = std::chrono::seconds(12);

    QrImageAnalysisService(QrBarcodeDecoder& barcodeDecoder, QrcodeAnalysisPlatform& analysis, base::Clock& clock,
                           Prepare prepare);
    QrImageAnalysisService(QrBarcodeDecoder& barcodeDecoder, QrcodeAnalysisPlatform& analysis, base::Clock& clock);

    // The decoded text, trimmed, or nothing. Fails only when the barcode decoder cannot be
    // closed or the second reader fails, after the candidates' directory was removed.
    base::Future<std::optional<QString>> analyze(const QString& path);

private:
    base::Future<std::optional<QString>> analyzeWithoutLimit(QString path);
    base::Future<std::optional<QString>> decodePreparedCandidates(QrGalleryPrepareResult prepared);
    std::optional<QString> decodeWithBarcodeDecoder(const QString& path);

    QrBarcodeDecoder& _barcodeDecoder;
    QrcodeAnalysisPlatform& _analysis;
    base::Clock& _clock;
    Prepare _prepare;
};

}  // namespace lumvale
