// Arbitrary bytes as a picture file through the gallery QR analysis with the
// real decoders and the real preparation worker. It may find nothing; it must
// not crash, hang or leave a candidates' directory behind. Time stands still
// (a fake clock), so every analysis runs to its end and cleans up before it
// answers.
#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_service.h"
#include "base/async/fake_clock.h"
#include "qr_analysis/qr_barcode_decoder.h"
#include "qr_analysis/qrcode_analysis_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QCoreApplication* application = nullptr;
QString* workDir = nullptr;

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
    return 0;
}
