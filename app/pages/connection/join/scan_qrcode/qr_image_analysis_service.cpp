/*
 * Decodes a picture in successive steps and stops at the first text that is not blank. A prepare
 * step makes candidate copies in a directory, the decoding coroutine owns that directory until it
 * ends, and the picked file itself is tried last. The time limit wraps the whole chain but ends
 * only the caller's wait, so the steps may still use this service's members afterwards.
 */
#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_service.h"

#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_worker.h"
#include "base/async/combinators.h"
#include "qr_analysis/qr_barcode_decoder.h"
#include "qr_analysis/qrcode_analysis_platform.h"

#include <QDir>

#include <memory>

namespace lumvale {

namespace {

// Blank text counts as no text, so the search goes on: " 42 " becomes "42", while a string of
// spaces becomes nothing.
std::optional<QString> nonBlank(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Removes the candidates' directory when decoding ends, however it ends.
class DirectoryRemoval {
public:
    explicit DirectoryRemoval(QString path) : _path(std::move(path)) {}
    ~DirectoryRemoval() { QDir(_path).removeRecursively(); }
    DirectoryRemoval(const DirectoryRemoval&) = delete;
    DirectoryRemoval& operator=(const DirectoryRemoval&) = delete;

private:
    QString _path;
};

}  // namespace

QrImageAnalysisService::QrImageAnalysisService(QrBarcodeDecoder& barcodeDecoder, QrcodeAnalysisPlatform& analysis,
                                               base::Clock& clock, Prepare prepare)
    : _barcodeDecoder(barcodeDecoder), _analysis(analysis), _clock(clock), _prepare(std::move(prepare)) {}

QrImageAnalysisService::QrImageAnalysisService(QrBarcodeDecoder& barcodeDecoder, QrcodeAnalysisPlatform& analysis,
                                               base::Clock& clock)
    : QrImageAnalysisService(barcodeDecoder, analysis, clock, &prepareGalleryQrImages) {}

base::Future<std::optional<QString>> QrImageAnalysisService::analyze(const QString& path) {
    try {
        co_return co_await base::timeout(analyzeWithoutLimit(path), kTimeout, _clock);
    } catch (const base::TimeoutException&) {
        co_return std::nullopt;
    }
}

// Takes the path by value because this work can outlast both `analyze` and the string its caller
// passed by reference.
base::Future<std::optional<QString>> QrImageAnalysisService::analyzeWithoutLimit(QString path) {
    const std::optional<QrGalleryPrepareResult> prepared = co_await _prepare(path);
    if (prepared) {
        if (std::optional<QString> text = co_await decodePreparedCandidates(*prepared)) co_return text;
    }
    // Reached when preparation gave nothing or none of its candidates could be read; an exception
    // from the second reader skips this last try.
    co_return decodeWithBarcodeDecoder(path);
}

base::Future<std::optional<QString>> QrImageAnalysisService::decodePreparedCandidates(
    QrGalleryPrepareResult prepared) {
    // Lives in the coroutine's frame, so the files stay in place across the waits below and go on
    // return and on exception alike.
    const DirectoryRemoval removal(prepared.directoryPath);
    for (const QString& candidate : prepared.imagePaths) {
        if (std::optional<QString> text = decodeWithBarcodeDecoder(candidate)) co_return text;
    }
    for (const QString& candidate : prepared.imagePaths) {
        if (std::optional<QString> text = nonBlank(co_await _analysis.analysisImage(candidate))) co_return text;
    }
    co_return std::nullopt;
}

std::optional<QString> QrImageAnalysisService::decodeWithBarcodeDecoder(const QString& path) {
    std::unique_ptr<QrBarcodeReader> reader;
    std::optional<QString> answer;
    try {
        reader = _barcodeDecoder.create();
        for (const QString& text : reader->decode(path)) {
            if ((answer = nonBlank(text))) break;
        }
    } catch (const std::exception&) {
        // A decoder that cannot read this picture has found nothing in it.
        answer.reset();
    }
    // Placed after the catch so that a reader whose `decode` threw is still closed; it is null
    // when `create` itself threw.
    if (reader) reader->close();  // a failure here is passed on
    return answer;
}

}  // namespace lumvale
