/*
 * Paints a text as a QR code and keeps the rendered image between paints. A new text or width
 * drops the image, and the next `paint` renders it again at the current side length.
 */
#include "app/pages/device/device_detail/access_code_qr_image.h"

#include "qr_analysis/qr_code_writer.h"

#include <QPainter>

namespace lumvale {

AccessCodeQrImage::AccessCodeQrImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setSmooth(false);
    connect(this, &QQuickItem::widthChanged, this, [this] { _image = QImage(); });
}

void AccessCodeQrImage::setText(const QString& text) {
    if (_text == text) return;
    _text = text;
    _image = QImage();
    emit textChanged();
    update();
}

void AccessCodeQrImage::paint(QPainter* painter) {
    const int side = static_cast<int>(std::min(width(), height()));
    if (_text.isEmpty() || side <= 0) return;
    // The width comparison also catches a height change that alters the shorter side, which has no
    // handler of its own.
    if (_image.isNull() || _image.width() != side) _image = writeQrCode(_text, side);
    if (_image.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QPoint(0, 0), _image);
}

}  // namespace lumvale
