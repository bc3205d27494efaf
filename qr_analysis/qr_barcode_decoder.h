#pragma once
// The barcode decoder the gallery scan tries first: created for one file, restricted to
// QR codes, and closed after that use.
#include <QString>

#include <memory>
#include <vector>

namespace lumvale {

// One use of the decoder. Thread rule: the thread that created it.
class QrBarcodeReader {
public:
    virtual ~QrBarcodeReader() = default;
    // The raw texts of the codes found, in the decoder's order. Throws on a decoding error.
    virtual std::vector<QString> decode(const QString& path) = 0;
    // Throws when the decoder cannot be released.
    virtual void close() = 0;
};

class QrBarcodeDecoder {
public:
    virtual ~QrBarcodeDecoder() = default;
    // A new reader that looks for QR codes only. Throws when none can be made.
    virtual std::unique_ptr<QrBarcodeReader> create() = 0;
};

// zxing's standard pass. Holds no resources, so closing cannot fail.
class ZxingQrBarcodeDecoder final : public QrBarcodeDecoder {
public:
    std::unique_ptr<QrBarcodeReader> create() override;
};

}  // namespace lumvale
