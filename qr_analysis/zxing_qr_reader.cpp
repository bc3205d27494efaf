/*
 * Loads a picture with Qt, brings it to one fixed pixel layout and lets zxing search it with the
 * hints of the chosen pass.
 */
#include "qr_analysis/zxing_qr_reader.h"

#include <QImage>

#include <ZXing/ReadBarcode.h>

#include <stdexcept>

namespace lumvale {

namespace {

ZXing::DecodeHints hintsFor(QrReadPass pass) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    switch (pass) {
    case QrReadPass::standard:
        hints.setTryHarder(true).setTryRotate(true).setBinarizer(ZXing::Binarizer::LocalAverage);
        break;
    case QrReadPass::pureGlobalHistogram:
        hints.setIsPure(true).setTryHarder(true).setBinarizer(ZXing::Binarizer::GlobalHistogram);
        break;
    }
    return hints;
}

}  // namespace

std::vector<QString> readQrCodes(const QString& path, QrReadPass pass) {
    QImage image;
    if (!image.load(path)) throw std::runtime_error("not a readable picture: " + path.toStdString());
    // RGBX8888 stores the bytes as R, G, B, X on every machine, which is the layout
    // ImageFormat::RGBX declares below; the two must change together.
    image = image.convertToFormat(QImage::Format_RGBX8888);
    // The view only points at the pixels, so the image must stay alive and unmodified until
    // ReadBarcodes returns.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::RGBX,
                                static_cast<int>(image.bytesPerLine()));
    std::vector<QString> texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hintsFor(pass))) {
        if (result.isValid()) texts.push_back(QString::fromStdString(result.text()));
    }
    return texts;
}

}  // namespace lumvale
