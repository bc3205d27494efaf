/*
 * Loads a copy of the log as soon as the object is built. The load flushes the log, exports the
 * copy, publishes its path and then reads and splits the content. loaded() is emitted first with
 * the path and an empty list, then with the lines, so the path can be copied even when reading
 * fails.
 */
#include "app/pages/personal/log_show/log_show_logic.h"

#include "app/common/clipboard_text_writer.h"
#include "base/async/combinators.h"
#include "base/text/utf8_stream_decoder.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace lumvale {

// "a\r\nb\n\nc" gives "a", "b", "" and "c": blank lines inside the text are kept.
QStringList logLinesOf(const QByteArray& bytes) {
    // One replacement character for a character the log cut off, not one per byte left of it.
    const QString text =
        base::decodeUtf8Replacing(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines.append(text.mid(start, i - start));
        // Steps over the second half of "\r\n", which would otherwise add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

LogShowLogic::LogShowLogic(Services services) : _services(std::move(services)) {
    _loading = _loadLogFile();
    // An error here reaches the crash reporter; the list stays empty.
    base::spawn(_loading);
}

base::Future<void> LogShowLogic::_loadLogFile() {
    // Taken before the first wait, since the object may be destroyed during either one; members
    // are used only after checking it.
    const auto alive = _lifetime.watch();
    const base::Future<void> flushed = _services.flush();
    co_await flushed;
    if (!alive) co_return;
    const base::Future<std::optional<std::string>> exported = _services.exportLogFile();
    const std::optional<std::string> path = co_await exported;
    if (!alive) co_return;
    _logFilePath = path ? QString::fromStdString(*path) : QString();
    _logLines.clear();
    emit loaded();
    // A missing copy is not an error and leaves the list empty; only a file that exists but cannot
    // be opened throws.
    if (_logFilePath.isEmpty() || !QFileInfo(_logFilePath).isFile()) co_return;
    QFile file(_logFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("LogShow: the log copy could not be read: " + file.errorString().toStdString());
    }
    _logLines = logLinesOf(file.readAll());
    emit loaded();
}

void LogShowLogic::copyPath() {
    if (_logFilePath.isEmpty()) return;
    _services.clipboard.writeText(_logFilePath);
}

}  // namespace lumvale
