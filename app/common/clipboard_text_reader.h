#pragma once
// Reading the clipboard's plain text, behind an interface so that the flows
// that look at the clipboard can be driven with any text in tests.
#include "base/async/future.h"

#include <QString>

namespace lumvale {

class ClipboardTextReader {
public:
    virtual ~ClipboardTextReader() = default;
    // The clipboard's plain text; an empty text when it holds none.
    virtual base::Future<QString> readText() = 0;
};

// The system clipboard of the running GUI application. UI thread only; it
// reads what the windowing system hands Qt, and needs a QGuiApplication.
class SystemClipboardTextReader final : public ClipboardTextReader {
public:
    base::Future<QString> readText() override;
};

}  // namespace lumvale
