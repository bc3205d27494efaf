#pragma once
// The event log of one session of an in-app camera scanner view.
#include "base/async/future.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lumvale {

// Each line carries the session, the backend and the event; values of fields whose names
// suggest secrets, paths or raw scanned content are written as "<redacted>".
// Thread rule: UI thread. It does not redact secrets that sit under an innocent field name.
class QrScannerDiagnostics {
public:
    using Field = std::pair<QString, std::optional<QString>>;
    using Fields = std::vector<Field>;
    using WriteLog = std::function<void(const QString& message, bool isError)>;
    using FlushLog = std::function<base::Future<void>()>;

    QrScannerDiagnostics(QString backend, QString sessionId, WriteLog writeLog, FlushLog flushLog);

    // Microseconds since the epoch in base 36, lower case.
    static QString newSessionId(qint64 microsecondsSinceEpoch);
    // None is "null"; runs of line breaks and tabs become one blank; trimmed.
    static QString safeValue(const std::optional<QString>& value);
    static bool isRedacted(const QString& key);

    QString message(const QString& event, const Fields& fields) const;
    void event(const QString& name, const Fields& fields = {});
    // The raw text never reaches the log: only its length in code points.
    void detection(bool emitted, const QString& format, const std::optional<QString>& raw,
                   const std::optional<QString>& reason = std::nullopt);
    base::Future<void> flush();

    const QString& sessionId() const { return _sessionId; }

private:
    QString _backend;
    QString _sessionId;
    WriteLog _writeLog;
    FlushLog _flushLog;
};

}  // namespace lumvale
