#pragma once
// Drawing a text as a QR code: the one place that asks zxing to encode.
#include <QImage>
#include <QString>

namespace lumvale {

// The QR code of `text` (error correction L, the smallest version that holds it, no
// quiet zone), black modules on white, scaled without smoothing to `side` pixels
// square. A null image when zxing cannot encode the text.
// Thread rule: any thread; keeps no state.
QImage writeQrCode(const QString& text, int side);

}  // namespace lumvale
