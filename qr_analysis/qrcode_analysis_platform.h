#pragma once
// The second reader of a picked picture, tried on the prepared candidates when the
// barcode decoder found nothing in any of them.
#include "base/async/future.h"

#include <QString>

#include <optional>

namespace lumvale {

class QrcodeAnalysisPlatform {
public:
    virtual ~QrcodeAnalysisPlatform() = default;
    // The decoded text of the picture at `path`, or nothing. Fails only when the reader itself
    // cannot run; a picture without a code is nothing, not an error.
    virtual base::Future<std::optional<QString>> analysisImage(const QString& path) = 0;
};

// A second zxing pass with other hints than the barcode decoder (pure picture, one global
// threshold), so that it can read what the first pass missed and trying it second still
// means something. Thread rule: the calling thread; decodes synchronously before answering.
// It does not guarantee a text for a code the first pass also missed.
class ZxingQrcodeAnalysis final : public QrcodeAnalysisPlatform {
public:
    base::Future<std::optional<QString>> analysisImage(const QString& path) override;
};

}  // namespace lumvale
