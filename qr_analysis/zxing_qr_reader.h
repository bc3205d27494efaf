#pragma once
// The one place that hands an image file to zxing.
#include <QString>

#include <vector>

namespace lumvale {

// How zxing looks at the picture.
enum class QrReadPass {
    // Local-average binariser, tries harder and turned: a photo of a code.
    standard,
    // The code fills the picture and one global threshold splits it: a screenshot or a
    // picture the gallery preparation has already cleaned up.
    pureGlobalHistogram,
};

// The texts of the QR codes zxing finds in the file, in the order it returns them.
// Throws std::runtime_error when the file cannot be read as a picture.
// Thread rule: any thread; keeps no state.
std::vector<QString> readQrCodes(const QString& path, QrReadPass pass);

}  // namespace lumvale
