#pragma once
// Putting plain text on the clipboard, behind an interface so that the flows that
// copy can be driven without a windowing system.
#include <QString>

namespace lumvale {

class ClipboardTextWriter {
public:
    virtual ~ClipboardTextWriter() = default;
    virtual void writeText(const QString& text) = 0;
};

// The system clipboard of the running GUI application. UI thread only; needs a
// QGuiApplication. Not guaranteed: the windowing system may drop the text later.
class SystemClipboardTextWriter final : public ClipboardTextWriter {
public:
    void writeText(const QString& text) override;
};

}  // namespace lumvale
