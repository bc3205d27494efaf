#pragma once
// A clipboard that keeps every text put on it, for flows that copy.
#include "app/common/clipboard_text_writer.h"

#include <QStringList>

namespace test {

class RecordingClipboard final : public lumvale::ClipboardTextWriter {
public:
    void writeText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

}  // namespace test
