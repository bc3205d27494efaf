#pragma once
// Prepares three cleaned-up copies of a picked picture for the QR decoders.
#include "base/async/future.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumvale {

// What the worker hands back: plain paths, never pictures.
struct QrGalleryPrepareResult {
    QStringList imagePaths;  // candidate order: normalized, enhanced, rot90_enhanced
    QString directoryPath;   // owner-only; the caller removes it
};

// The picture steps, exposed so that their arithmetic can be checked pixel by pixel.
namespace qr_gallery {
inline constexpr int kMaxSide = 1280;
inline constexpr int kJpegQuality = 88;
// Longer side at most kMaxSide; each target pixel is the average of the source pixels it covers.
QImage normalizeSize(const QImage& source);
// Grey with 0.299/0.587/0.114 (integer part), then the contrast table; alpha unchanged.
QImage enhanceForScanner(const QImage& source);
// Turned a quarter clockwise.
QImage rotateClockwise(const QImage& source);
}  // namespace qr_gallery

// Decodes the picture at `path` and writes the three candidates as JPEG into a new owner-only
// "tolvar_qr_gallery_*" directory of the temporary folder. Nothing when the picture cannot be
// decoded or a file cannot be written; the directory is then already removed.
// Synchronous: call it off the UI thread (prepareGalleryQrImages does).
std::optional<QrGalleryPrepareResult> prepareGalleryQrImagesNow(const QString& path);

// Runs prepareGalleryQrImagesNow in a QThread started for this one call and answers on the
// calling thread's event loop. Only the path goes in and only paths come out.
base::Future<std::optional<QrGalleryPrepareResult>> prepareGalleryQrImages(const QString& path);

}  // namespace lumvale
