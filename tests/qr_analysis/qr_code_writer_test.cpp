// The QR code writer: what it draws decodes, with zxing's reader, to the text at error
// correction L, fills the square without a quiet zone, and keeps its modules sharp.
#include "qr_analysis/qr_code_writer.h"

#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

TEST(QrCodeWriter, DrawsTheCodeAtLevelLWithoutAQuietZoneScaledWithoutSmoothing) {
    const QImage image = writeQrCode(QStringLiteral("ABCDEFGH"), 264);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(264, 264));
    // The finder pattern reaches the corner: no quiet zone.
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(image.pixel(263, 0), 0xFF000000u);
    // Only black and white: nothing was smoothed.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb pixel = image.pixel(x, y);
            ASSERT_TRUE(pixel == 0xFF000000u || pixel == 0xFFFFFFFFu) << x << "," << y;
        }
    }
    // The reader wants a quiet zone around the code.
    QImage framed(264 + 40, 264 + 40, QImage::Format_Grayscale8);
    framed.fill(Qt::white);
    for (int y = 0; y < 264; ++y) {
        for (int x = 0; x < 264; ++x) framed.setPixel(x + 20, y + 20, qGray(image.pixel(x, y)) < 128 ? 0xFF000000 : 0xFFFFFFFF);
    }
    const ZXing::ImageView view(framed.constBits(), framed.width(), framed.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(framed.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.text(), "ABCDEFGH");
    EXPECT_EQ(result.ecLevel(), "L");
}

}  // namespace
}  // namespace lumvale
