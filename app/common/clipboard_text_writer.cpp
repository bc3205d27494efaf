/*
 * Puts a text on the system clipboard through Qt, replacing its previous content.
 */
#include "app/common/clipboard_text_writer.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lumvale {

void SystemClipboardTextWriter::writeText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace lumvale
