// Arbitrary bytes as a picture file through the gallery QR analysis. It may find
// nothing; it must not crash or hang, and the whole analysis must not leave a
// candidates' directory behind.
//
// The whole analysis (the preparation worker on its own thread, three JPEG files,
// two decoders on each and on the picked file) costs milliseconds per input
// whatever the picture, so a run of it for every input gives a few dozen inputs a
// second. Every input therefore goes through the steps that depend on its content
// in memory: the picture's decoding, scaling, greying and turning (the worker's
// own functions). The whole analysis, with the real decoders and worker, runs for
// one input in kWholeAnalysisShare, chosen by a hash of the input so that it does
// not follow one byte the fuzzer could settle on. Time stands still there (a fake
// clock), so every analysis runs to its end and cleans up before it answers.
//
// Pictures are bounded so that the time goes to the paths, not to big pictures:
// at most kMaxInputBytes, and at most kMaxPixels pixels by the header (read
// before any pixel is decoded). A long thin picture still reaches the scaling of
// the longer side.
#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_service.h"
#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_worker.h"
#include "base/async/fake_clock.h"
#include "qr_analysis/qr_barcode_decoder.h"
#include "qr_analysis/qrcode_analysis_platform.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

namespace {

constexpr std::size_t kMaxInputBytes = 16 * 1024;
constexpr qint64 kMaxPixels = 1024;
constexpr std::size_t kWholeAnalysisShare = 256;

QCoreApplication* application = nullptr;
QString* workDir = nullptr;

// None when the header names more than kMaxPixels pixels; otherwise the picture the
// bytes hold, null when they hold none.
std::optional<QImage> boundedPicture(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize named = reader.size();
    if (named.isValid() && qint64(named.width()) * named.height() > kMaxPixels) return std::nullopt;
    return reader.read();
}

void prepareInMemory(const QImage& picture) {
    const QImage normalized = lumvale::qr_gallery::normalizeSize(picture);
    if (normalized.width() > lumvale::qr_gallery::kMaxSide || normalized.height() > lumvale::qr_gallery::kMaxSide) {
        std::abort();
    }
    (void)lumvale::qr_gallery::enhanceForScanner(normalized);
    const QImage turned = lumvale::qr_gallery::enhanceForScanner(lumvale::qr_gallery::rotateClockwise(normalized));
    if (turned.width() != normalized.height() || turned.height() != normalized.width()) std::abort();
}

void analyzeWhole(const std::uint8_t* data, std::size_t size) {
    const QString picture = *workDir + "/picked.img";
    {
        QFile file(picture);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    base::FakeClock clock;
    lumvale::ZxingQrBarcodeDecoder barcodeDecoder;
    lumvale::ZxingQrcodeAnalysis analysis;
    lumvale::QrImageAnalysisService service(barcodeDecoder, analysis, clock);
    const auto answer = service.analyze(picture);
    if (!answer.isCompleted()) {
        QEventLoop loop;
        answer.onComplete([&loop](const auto&) { loop.quit(); });
        loop.exec();
    }
    try {
        (void)answer.result();
    } catch (...) {
        // Only closing the decoder or the second reader may fail; both are real here.
    }
    if (!QDir(*workDir).entryList({"tolvar_qr_gallery_*"}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    // A temporary folder of this run alone, so that any leftover is ours.
    char pattern[] = "/tmp/lumvale_qr_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    qputenv("TMPDIR", pattern);
    workDir = new QString(QString::fromLocal8Bit(pattern));
    std::atexit([] { QDir(*workDir).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) return 0;
    const std::optional<QImage> picture = boundedPicture(data, size);
    if (!picture) return 0;
    if (!picture->isNull()) prepareInMemory(*picture);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (std::hash<std::string_view>{}(bytes) % kWholeAnalysisShare == 0) analyzeWhole(data, size);
    return 0;
}
