#include "app/widgets/qr_scanner_diagnostics.h"

#include <QList>

#include <array>

namespace lumvale {

QrScannerDiagnostics::QrScannerDiagnostics(QString backend, QString sessionId, WriteLog writeLog, FlushLog flushLog)
    : _backend(std::move(backend)), _sessionId(std::move(sessionId)), _writeLog(std::move(writeLog)),
      _flushLog(std::move(flushLog)) {}

QString QrScannerDiagnostics::newSessionId(qint64 microsecondsSinceEpoch) {
    return QString::number(microsecondsSinceEpoch, 36).toLower();
}

QString QrScannerDiagnostics::safeValue(const std::optional<QString>& value) {
    if (!value) return QStringLiteral("null");
    QString safe;
    safe.reserve(value->size());
    bool inBreak = false;
    for (const QChar c : *value) {
        const bool isBreak = c == u'\r' || c == u'\n' || c == u'\t';
        if (isBreak && !inBreak) safe.append(u' ');
        if (!isBreak) safe.append(c);
        inBreak = isBreak;
    }
    return safe.trimmed();
}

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
    const qsizetype rawLength = raw ? raw->toUcs4().size() : 0;
    Fields fields{Field{QStringLiteral("format"), format}, Field{QStringLiteral("rawLength"), QString::number(rawLength)},
                  Field{QStringLiteral("emitted"), emitted ? QStringLiteral("true") : QStringLiteral("false")}};
    if (reason) fields.emplace_back(QStringLiteral("reason"), *reason);
    event(QStringLiteral("detection"), fields);
}

base::Future<void> QrScannerDiagnostics::flush() { return _flushLog(); }

}  // namespace lumvale
