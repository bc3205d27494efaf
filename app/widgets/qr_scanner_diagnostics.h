#pragma once
// The event log of one session of an in-app camera scanner view.
#include "app/update/running_build_number.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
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
    // The application's own environment fields (version, build number).
    using LoadEnvironment = std::function<base::Future<Fields>()>;

    enum class Orientation { portrait, landscape };

    QrScannerDiagnostics(QString backend, QString sessionId, WriteLog writeLog, FlushLog flushLog,
                         LoadEnvironment loadEnvironment);
    // With the application log's hooks (logWriter, logFlush, applicationEnvironment).
    // `buildNumber` must outlive the diagnostics.
    QrScannerDiagnostics(QString backend, QString sessionId, const RunningBuildNumber& buildNumber);

    // Writes to the log file with the tag "ScanQrcode": an error line as an error
    // record, any other line as a code record.
    static WriteLog logWriter();
    static FlushLog logFlush();
    // "appVersion", the client's version, and "buildNumber", the platform's build
    // number of the running client. `buildNumber` must outlive the hook.
    static LoadEnvironment applicationEnvironment(const RunningBuildNumber& buildNumber);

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
    // Writes an error line with "errorType" and "stack" added to `fields`, then starts a
    // flush without waiting for it (its failure is ignored).
    void error(const QString& name, std::exception_ptr error, const std::optional<std::string>& stack,
               const Fields& fields = {});
    // Starts collecting the screen and application environment into one "environment"
    // line ("environment_error" when that fails); flush waits for it.
    void logEnvironment(QSizeF logicalSize, Orientation orientation, double devicePixelRatio, double scanArea);
    // Waits for an environment line still being collected, then for the log flush.
    base::Future<void> flush();

    const QString& sessionId() const { return _sessionId; }

private:
    base::Future<void> collectEnvironment(QSizeF logicalSize, Orientation orientation, double devicePixelRatio,
                                          double scanArea);
    base::Future<void> flushAfterEnvironment();

    QString _backend;
    QString _sessionId;
    WriteLog _writeLog;
    FlushLog _flushLog;
    LoadEnvironment _loadEnvironment;
    std::optional<base::Future<void>> _pendingEnvironment;
    std::uint64_t _environmentGeneration = 0;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
