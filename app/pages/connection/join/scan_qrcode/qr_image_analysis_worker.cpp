#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_worker.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <memory>

namespace lumvale {

namespace qr_gallery {

QImage normalizeSize(const QImage& source) {
    const int width = source.width();
    const int height = source.height();
    const int longer = std::max(width, height);
    if (longer <= kMaxSide) return source.copy();
    const int targetWidth = std::max(1, static_cast<int>(qRound64(double(width) * kMaxSide / longer)));
    const int targetHeight = std::max(1, static_cast<int>(qRound64(double(height) * kMaxSide / longer)));
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    QImage target(targetWidth, targetHeight, QImage::Format_ARGB32);
    for (int ty = 0; ty < targetHeight; ++ty) {
        const int y0 = int(qint64(ty) * height / targetHeight);
        const int y1 = std::max(y0 + 1, int(qint64(ty + 1) * height / targetHeight));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int tx = 0; tx < targetWidth; ++tx) {
            const int x0 = int(qint64(tx) * width / targetWidth);
            const int x1 = std::max(x0 + 1, int(qint64(tx + 1) * width / targetWidth));
            quint64 a = 0, r = 0, g = 0, b = 0;
            for (int y = y0; y < y1; ++y) {
                const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                for (int x = x0; x < x1; ++x) {
                    a += qAlpha(in[x]);
                    r += qRed(in[x]);
                    g += qGreen(in[x]);
                    b += qBlue(in[x]);
                }
            }
            const quint64 n = quint64(y1 - y0) * quint64(x1 - x0);
            out[tx] = qRgba(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n), int((a + n / 2) / n));
        }
    }
    return target;
}

namespace {

// Contrast 145: 1.45 squared stretches every channel around the middle grey.
std::array<int, 256> contrastTable() {
    std::array<int, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double stretched = ((v / 255.0 - 0.5) * 2.1025 + 0.5) * 255.0;
        table[v] = std::clamp(static_cast<int>(stretched), 0, 255);
    }
    return table;
}

}  // namespace

QImage enhanceForScanner(const QImage& source) {
    static const std::array<int, 256> table = contrastTable();
    // Qt's own greyscale conversion uses other weights; the decoders were tuned on these.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // In thousandths, so the sum is exact: a grey pixel (v, v, v) stays v, where the
            // floating sum fell just below v for many levels and lost one.
            const int grey = (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000;
            const int v = table[grey];
            line[x] = qRgba(v, v, v, qAlpha(p));
        }
    }
    return image;
}

QImage rotateClockwise(const QImage& source) {
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    QImage turned(argb.height(), argb.width(), QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        const int tx = argb.height() - 1 - y;
        for (int x = 0; x < argb.width(); ++x) reinterpret_cast<QRgb*>(turned.scanLine(x))[tx] = in[x];
    }
    return turned;
}

}  // namespace qr_gallery

std::optional<QrGalleryPrepareResult> prepareGalleryQrImagesNow(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QImage source;
    if (!source.loadFromData(file.readAll()) || source.isNull()) return std::nullopt;

    // QTemporaryDir creates the directory readable by its owner only. It is removed below on
    // every failure: it would otherwise keep copies of the user's picture in a shared folder.
    QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/tolvar_qr_gallery_XXXXXX"));
    if (!directory.isValid()) return std::nullopt;

    const QImage normalized = qr_gallery::normalizeSize(source);
    const std::array<std::pair<QString, QImage>, 3> candidates{{
        {QStringLiteral("normalized"), normalized},
        {QStringLiteral("enhanced"), qr_gallery::enhanceForScanner(normalized)},
        {QStringLiteral("rot90_enhanced"), qr_gallery::enhanceForScanner(qr_gallery::rotateClockwise(normalized))},
    }};
    QrGalleryPrepareResult result{{}, directory.path()};
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const QString file = directory.filePath(QStringLiteral("%1_%2.jpg").arg(index).arg(candidates[index].first));
        if (!candidates[index].second.save(file, "JPG", qr_gallery::kJpegQuality)) return std::nullopt;
        result.imagePaths.append(file);
    }
    directory.setAutoRemove(false);
    return result;
}

base::Future<std::optional<QrGalleryPrepareResult>> prepareGalleryQrImages(const QString& path) {
    base::Completer<std::optional<QrGalleryPrepareResult>> completer;
    // Written by the worker before it finishes; read on this thread after the queued
    // `finished`, which orders the two.
    auto outcome = std::make_shared<std::optional<QrGalleryPrepareResult>>();
    QThread* worker = QThread::create([path, outcome] { *outcome = prepareGalleryQrImagesNow(path); });
    auto* receiver = new QObject;  // lives on the calling thread, so `finished` is queued to it
    QObject::connect(worker, &QThread::finished, receiver, [completer, outcome, worker, receiver]() mutable {
        completer.complete(std::move(*outcome));
        worker->deleteLater();
        receiver->deleteLater();
    });
    worker->start();
    return completer.future();
}

}  // namespace lumvale
