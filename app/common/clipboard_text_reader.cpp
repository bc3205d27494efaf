/*
 * Reads the clipboard during the call and hands the text back in a future.
 */
#include "app/common/clipboard_text_reader.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lumvale {

base::Future<QString> SystemClipboardTextReader::readText() {
    return base::Future<QString>::value(QGuiApplication::clipboard()->text());
}

}  // namespace lumvale
