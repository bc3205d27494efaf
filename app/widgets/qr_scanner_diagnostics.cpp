/*
 * Turns scanner events into single log lines and hands them to injected hooks for writing,
 * flushing and loading the application's environment. Events, detections and errors all go through
 * message(), which redacts or flattens the field values before the write hook sees the line. The
 * environment line is gathered by a coroutine whose future is kept while it runs, so that flush()
 * can wait for it first. Coroutines and listeners may outlast the object, so they hold a lifetime
 * watch and test it before they touch members again.
 */
#include "app/widgets/qr_scanner_diagnostics.h"

#include "app/configs/app_env_config.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_type.h"

#include <QList>

#include <array>

namespace lumvale {

namespace {

// The type-name helper looks at the exception being handled, so the stored one is thrown again to
// make it current. `error` must not be null, as std::rethrow_exception requires.
QString errorTypeName(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return QString::fromStdString(logan_error_type::currentExceptionTypeName());
    }
}

// "W" + "x" + "H", each without decimals.
QString sizeText(double width, double height) {
    // The 'f' format with precision 0 rounds rather than cuts: 392.7 by 800.2 gives "393x800".
    return QString::number(width, 'f', 0) + u'x' + QString::number(height, 'f', 0);
}

// The frame keeps its own copy of the build number: the hook may go before it ends.
base::Future<QrScannerDiagnostics::Fields> loadApplicationEnvironment(std::optional<std::string> buildNumber) {
    const PackageInfo info = co_await AppEnvConfig::getPackageInfo();
    co_return QrScannerDiagnostics::Fields{
        {QStringLiteral("appVersion"), QString::fromStdString(AppEnvConfig::resolveAppVersion(info))},
        {QStringLiteral("buildNumber"),
         buildNumber ? std::optional(QString::fromStdString(*buildNumber)) : std::nullopt}};
}

}  // namespace

QrScannerDiagnostics::QrScannerDiagnostics(QString backend, QString sessionId, WriteLog writeLog, FlushLog flushLog,
                                           LoadEnvironment loadEnvironment)
    : _backend(std::move(backend)), _sessionId(std::move(sessionId)), _writeLog(std::move(writeLog)),
      _flushLog(std::move(flushLog)), _loadEnvironment(std::move(loadEnvironment)) {}

QrScannerDiagnostics::QrScannerDiagnostics(QString backend, QString sessionId, const RunningBuildNumber& buildNumber)
    : QrScannerDiagnostics(std::move(backend), std::move(sessionId), logWriter(), logFlush(),
                           applicationEnvironment(buildNumber)) {}

QrScannerDiagnostics::WriteLog QrScannerDiagnostics::logWriter() {
    return [](const QString& message, bool isError) {
        const std::string text = message.toStdString();
        const std::string tag = "ScanQrcode";
        if (isError) {
            Logan::error(text, tag, true);
        } else {
            Logan::code(text, true, tag);
        }
    };
}

QrScannerDiagnostics::FlushLog QrScannerDiagnostics::logFlush() {
    return [] { return Logan::flush(); };
}

QrScannerDiagnostics::LoadEnvironment QrScannerDiagnostics::applicationEnvironment(
    const RunningBuildNumber& buildNumber) {
    // The hook holds a reference and asks for the build number when it is called, not when it is
    // made; the resulting text goes by value into the coroutine.
    return [&buildNumber] { return loadApplicationEnvironment(buildNumber.buildNumberText()); };
}

QString QrScannerDiagnostics::newSessionId(qint64 microsecondsSinceEpoch) {
    return QString::number(microsecondsSinceEpoch, 36).toLower();
}

// Breaks are flattened so that a value cannot split its log line: "a\r\n\tb" becomes "a b".
// Ordinary blanks inside the text are not merged.
QString QrScannerDiagnostics::safeValue(const std::optional<QString>& value) {
    if (!value) return QStringLiteral("null");
    QString safe;
    safe.reserve(value->size());
    bool inBreak = false;
    for (const QChar c : *value) {
        const bool isBreak = c == u'\r' || c == u'\n' || c == u'\t';
        // The first character of a run writes the blank; the rest of the run writes nothing.
        if (isBreak && !inBreak) safe.append(u' ');
        if (!isBreak) safe.append(c);
        inBreak = isBreak;
    }
    return safe.trimmed();
}

// The first list matches anywhere in the lower-cased key, so "filePath" is redacted. The raw names
// must match whole: as a substring, "raw" would also hide the "rawLength" field that detection()
// writes.
bool QrScannerDiagnostics::isRedacted(const QString& key) {
    static const std::array<QString, 8> contained{"payload", "token",    "password", "secret",
                                                  "androidid", "clientid", "accesscode", "path"};
    static const std::array<QString, 4> exact{"raw", "rawvalue", "rawdata", "rawcontent"};
    const QString lower = key.toLower();
    for (const QString& part : contained)
        if (lower.contains(part)) return true;
    for (const QString& name : exact)
        if (lower == name) return true;
    return false;
}

QString QrScannerDiagnostics::message(const QString& event, const Fields& fields) const {
    // The three-argument arg() fills all places in one pass, so a "%2" inside the session id is
    // kept as text and not replaced by the backend.
    QString line = QStringLiteral("session=%1 backend=%2 event=%3")
                       .arg(safeValue(_sessionId), safeValue(_backend), safeValue(event));
    for (const auto& [key, value] : fields) {
        line += u' ' + key + u'=' + (isRedacted(key) ? QStringLiteral("<redacted>") : safeValue(value));
    }
    return line;
}

void QrScannerDiagnostics::event(const QString& name, const Fields& fields) { _writeLog(message(name, fields), false); }

void QrScannerDiagnostics::detection(bool emitted, const QString& format, const std::optional<QString>& raw,
                                     const std::optional<QString>& reason) {
    // Counted in code points, so a character stored as a surrogate pair counts once. An absent
    // text gives 0, the same as an empty one.
    const qsizetype rawLength = raw ? raw->toUcs4().size() : 0;
    Fields fields{Field{QStringLiteral("format"), format}, Field{QStringLiteral("rawLength"), QString::number(rawLength)},
                  Field{QStringLiteral("emitted"), emitted ? QStringLiteral("true") : QStringLiteral("false")}};
    if (reason) fields.emplace_back(QStringLiteral("reason"), *reason);
    event(QStringLiteral("detection"), fields);
}

void QrScannerDiagnostics::error(const QString& name, std::exception_ptr error, const std::optional<std::string>& stack,
                                 const Fields& fields) {
    Fields withError = fields;
    // Added to a copy, after the caller's fields. An absent stack is written as "stack=null", and
    // a stack of several lines is flattened into this one by safeValue.
    withError.emplace_back(QStringLiteral("errorType"), errorTypeName(error));
    withError.emplace_back(QStringLiteral("stack"),
                           stack ? std::optional<QString>(QString::fromStdString(*stack)) : std::nullopt);
    _writeLog(message(name, withError), true);
    // The line is written before the flush starts, so the flush can cover it. The outer try is for
    // a hook that throws before it returns a future; the inner one is for a future that fails
    // later.
    try {
        // Nobody waits for this flush; reading its outcome keeps a failure from being
        // reported as uncaught.
        _flushLog().onComplete([](const base::Future<void>& done) {
            try {
                done.result();
            } catch (...) {
            }
        });
    } catch (...) {
    }
}

void QrScannerDiagnostics::logEnvironment(QSizeF logicalSize, Orientation orientation, double devicePixelRatio,
                                          double scanArea) {
    // Numbers the collections so that an older one cannot clear a newer one's future. If
    // collection 1 ends after collection 2 has started, 1 no longer equals the current 2 and the
    // pending future stays for flush() to wait on.
    const std::uint64_t generation = ++_environmentGeneration;
    _pendingEnvironment = collectEnvironment(logicalSize, orientation, devicePixelRatio, scanArea);
    const base::LifetimeWatch alive = _lifetime.watch();
    _pendingEnvironment->onComplete([this, alive, generation](const base::Future<void>&) {
        if (alive && generation == _environmentGeneration) _pendingEnvironment.reset();
    });
}

base::Future<void> QrScannerDiagnostics::collectEnvironment(QSizeF logicalSize, Orientation orientation,
                                                            double devicePixelRatio, double scanArea) {
    // Taken before the first suspension, while the object surely exists; afterwards this local is
    // what tells whether `this` may still be used.
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        // The physical size is the logical one times the pixel ratio: 390 by 844 at 3 gives
        // "1170x2532".
        Fields fields{
            {QStringLiteral("logicalSize"), sizeText(logicalSize.width(), logicalSize.height())},
            {QStringLiteral("physicalSize"),
             sizeText(logicalSize.width() * devicePixelRatio, logicalSize.height() * devicePixelRatio)},
            {QStringLiteral("dpr"), QString::number(devicePixelRatio, 'f', 2)},
            {QStringLiteral("orientation"),
             orientation == Orientation::portrait ? QStringLiteral("portrait") : QStringLiteral("landscape")},
            {QStringLiteral("scanArea"), QString::number(scanArea, 'f', 1)},
            {QStringLiteral("cutOutBottomOffset"), QStringLiteral("32.0")},
        };
        const Fields environment = co_await _loadEnvironment();
        // The object may have gone during the wait, and event() below reads its members.
        if (!alive) co_return;
        fields.insert(fields.end(), environment.begin(), environment.end());
        event(QStringLiteral("environment"), fields);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested again because a failed wait jumps straight to the handler, past the check above. A
    // failure while writing the environment line also ends up here.
    if (failure && alive) error(QStringLiteral("environment_error"), failure, std::nullopt);
}

// With nothing being collected, the log's own flush future is returned directly.
base::Future<void> QrScannerDiagnostics::flush() {
    if (!_pendingEnvironment) return _flushLog();
    return flushAfterEnvironment();
}

base::Future<void> QrScannerDiagnostics::flushAfterEnvironment() {
    const base::LifetimeWatch alive = _lifetime.watch();
    // A copy, because the listener set in logEnvironment may empty the member while this coroutine
    // is suspended on it.
    const base::Future<void> pending = *_pendingEnvironment;
    try {
        co_await pending;
    } catch (...) {
        // Collecting never fails: its failure is written as a line.
    }
    // The flush hook is a member, so once the object is gone this ends without flushing.
    if (!alive) co_return;
    co_await _flushLog();
}

}  // namespace lumvale
