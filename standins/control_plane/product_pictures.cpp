#include "standins/control_plane/product_pictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <string_view>

namespace product_pictures {

namespace {

constexpr std::string_view kPrefix = "/products/";
constexpr std::string_view kSuffix = "/front.png";

}  // namespace

std::string address(const std::string& host, const std::string& model) {
    return "https://" + host + std::string(kPrefix) +
           QByteArray::fromStdString(model).toPercentEncoding().toStdString() + std::string(kSuffix);
}

bool isPicturePath(const std::string& path) {
    return path.size() > kPrefix.size() + kSuffix.size() && path.starts_with(kPrefix) && path.ends_with(kSuffix);
}

QByteArray png() {
    // A dongle seen from the front: a dark body with rounded corners, a lit screen and a
    // status light, on a transparent ground, in the proportions of the list's icon.
    QImage image(108, 56, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2E, 0x34, 0x48));
        painter.drawRoundedRect(QRectF(4, 6, 100, 44), 12, 12);
        painter.setBrush(QColor(0x52, 0x71, 0xEC));
        painter.drawRoundedRect(QRectF(16, 16, 52, 24), 4, 4);
        painter.setBrush(QColor(0x00, 0xC8, 0xB5));
        painter.drawEllipse(QPointF(86, 28), 5, 5);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace product_pictures
