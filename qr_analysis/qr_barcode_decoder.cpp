/*
 * Binds the decoder interface to readQrCodes with the standard pass; the reader keeps no state
 * between calls, and an unreadable file's exception passes straight through decode.
 */
#include "qr_analysis/qr_barcode_decoder.h"

#include "qr_analysis/zxing_qr_reader.h"

namespace lumvale {

namespace {

class ZxingQrBarcodeReader final : public QrBarcodeReader {
public:
    std::vector<QString> decode(const QString& path) override { return readQrCodes(path, QrReadPass::standard); }
    void close() override {}
};

}  // namespace

std::unique_ptr<QrBarcodeReader> ZxingQrBarcodeDecoder::create() { return std::make_unique<ZxingQrBarcodeReader>(); }

}  // namespace lumvale
