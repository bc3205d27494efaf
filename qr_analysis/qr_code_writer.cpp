/*
 * Encodes the text to a matrix with one cell per module, copies it pixel by pixel into an image,
 * and only then enlarges that image.
 */
#include "qr_analysis/qr_code_writer.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <exception>

namespace lumvale {

QImage writeQrCode(const QString& text, int side) {
    ZXing::BitMatrix matrix;
    try {
        // Level 1 of the writer's 0-8 scale is QR level L; 0 by 0 asks for one pixel a module.
        matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                     .setEncoding(ZXing::CharacterSet::UTF8)
                     .setEccLevel(1)
                     .setMargin(0)
                     .encode(text.toStdString(), 0, 0);
    } catch (const std::exception&) {
        // Reached, for instance, when the text is too long for the largest QR version.
        return {};
    }
    if (matrix.width() <= 0 || matrix.height() <= 0) return {};
    QImage modules(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) modules.setPixel(x, y, matrix.get(x, y) ? 0xFF000000 : 0xFFFFFFFF);
    }
    // Nearest-pixel scaling keeps module edges hard. A 21-module code at side 210 gets 10 pixels a
    // module; at 200 some modules get 10 and others 9.
    return modules.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace lumvale
