#pragma once
// The log viewer's controller: a fresh copy of the application's log, read once when the
// screen opens, line by line, and the copy's path for the clipboard.
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class ClipboardTextWriter;

// Thread rule: UI thread; lives as long as its route. The content is that of the copy
// made at opening; later records show the next time. Bytes that are not UTF-8 (a record
// cut by the log's limit) read as replacement characters. A failure to read the copy
// leaves the list empty and reaches the crash reporter. Not guaranteed: the copy still
// existing when its path is pasted.
class LogShowLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY loaded)
    Q_PROPERTY(QString logFilePath READ logFilePath NOTIFY loaded)

public:
    static constexpr const char* kRegistration = "LogShowLogic";

    struct Services {
        // Every record so far on disk (real: Logan::flush).
        std::function<base::Future<void>()> flush;
        // A fresh copy of the log file, or none (real: Logan::exportLogFile).
        std::function<base::Future<std::optional<std::string>>()> exportLogFile;
        ClipboardTextWriter& clipboard;
    };

    // Starts loading the copy at once.
    explicit LogShowLogic(Services services);

    QStringList logLines() const { return _logLines; }
    QString logFilePath() const { return _logFilePath; }

    // Puts the copy's path on the clipboard; nothing without a copy.
    Q_INVOKABLE void copyPath();

    // Waits for the first load (tests).
    const base::Future<void>& loading() const { return _loading; }

signals:
    void loaded();

private:
    base::Future<void> _loadLogFile();

    Services _services;
    QStringList _logLines;
    QString _logFilePath;
    base::Lifetime _lifetime;
    base::Future<void> _loading;
};

// The lines of `bytes` split at "\n", "\r\n" and "\r", with no empty line after a final
// line end; each maximal run of bytes that is not UTF-8 (a character cut short) becomes
// one replacement character.
QStringList logLinesOf(const QByteArray& bytes);

}  // namespace lumvale
