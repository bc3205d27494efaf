/*
 * Runs the pure-picture pass synchronously and wraps its outcome in a future that is already
 * complete. Only std::runtime_error becomes an empty answer; other exceptions leave the call
 * directly.
 */
#include "qr_analysis/qrcode_analysis_platform.h"

#include "qr_analysis/zxing_qr_reader.h"

#include <stdexcept>

namespace lumvale {

base::Future<std::optional<QString>> ZxingQrcodeAnalysis::analysisImage(const QString& path) {
    std::vector<QString> texts;
    try {
        texts = readQrCodes(path, QrReadPass::pureGlobalHistogram);
    } catch (const std::runtime_error&) {
        // A file that is not a picture holds no code.
        return base::Future<std::optional<QString>>::value(std::nullopt);
    }
    // front() needs at least one element, so the empty case is answered first.
    if (texts.empty()) return base::Future<std::optional<QString>>::value(std::nullopt);
    return base::Future<std::optional<QString>>::value(texts.front());
}

}  // namespace lumvale
