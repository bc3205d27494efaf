/*
 * Carries log records from any thread to the single writer. An entry point calls _log, which
 * stamps the time and moves the record to the UI thread; there Instance::handle filters repeated
 * tunnel lines, echoes forced records to the console and passes the rest to a sink or the writer.
 * HTTP diagnostics may first pass a failure limiter, whose output re-enters through httpEvent. The
 * filters and the limiter hold back summaries, so flush must empty them before the writer, and
 * dispose flushes before it closes anything.
 */
#include "app/utils/logan/logan.h"

#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/logan/logan_file_store.h"
#include "app/utils/logan/logan_format.h"
#include "app/utils/logan/logan_http_event.h"
#include "app/utils/logan/logan_http_failure_limiter.h"
#include "app/utils/logan/logan_http_persistence_policy.h"
#include "app/utils/logan/logan_vpn_repetition.h"
#include "app/utils/logan/logan_vpn_summary.h"
#include "app/utils/logan/logan_writer.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

#include <array>
#include <cstdio>
#include <mutex>

namespace lumvale {

// One record between an entry point and the UI thread.
struct Logan::Call {
    std::string message;
    LoganLogType type;
    std::optional<std::string> tag;
    bool isWrite;
    bool forcePrint;
    // Passed on with the record to the sink or the writer; the HTTP entry points set it for text
    // that must stay unchanged.
    bool preserveRaw;
    std::string time;
};

// The process-wide state; created at first use and never destroyed, so that
// records logged during static destruction still find it. UI thread only.
class Logan::Instance {
public:
    static Instance& get() {
        static Instance* instance = new Instance;
        return *instance;
    }

    void handle(Call call);
    std::shared_ptr<LoganWriter> writer(bool create);
    // Compares first because dispose awaits the close: if another writer has taken the place
    // meanwhile, it must not be dropped.
    void forgetWriter(const std::shared_ptr<LoganWriter>& closed) {
        if (_writer == closed) _writer.reset();
    }
    // After the swap the parameter holds the former sink, which is returned so that the caller can
    // put it back later.
    Sink setSink(Sink sink) {
        std::swap(_sink, sink);
        return sink;
    }
    // The limiter's events return through Logan::httpEvent and so take the ordinary path again,
    // unlike the tunnel summaries, which go directly to _fileOnly. With `create` false this may
    // return null.
    LoganHttpFailureLimiter* httpFailures(bool create) {
        if (!_httpFailures && create) {
            _httpFailures = std::make_unique<LoganHttpFailureLimiter>([](const base::Json& e) { Logan::httpEvent(e); });
        }
        return _httpFailures.get();
    }

    // The tunnel-line filters, made on first use; null when `create` is false and
    // there is none yet.
    LoganVpnSummary* vpnSummary(bool create) {
        if (!_vpnSummary && create) _vpnSummary = std::make_unique<LoganVpnSummary>(&Instance::_emitVpnSummary);
        return _vpnSummary.get();
    }
    LoganVpnRepetition* vpnRepetition(bool create) {
        if (!_vpnRepetition && create) {
            _vpnRepetition = std::make_unique<LoganVpnRepetition>(&Instance::_emitVpnSummary);
        }
        return _vpnRepetition.get();
    }

private:
    void _echo(const Call& call);
    void _fileOnly(Call call);
    // A filter's summary line: an awg record past both filters, never echoed.
    static void _emitVpnSummary(const std::string& line, const std::optional<std::string>& tag);

    std::shared_ptr<LoganWriter> _writer;
    std::unique_ptr<LoganHttpFailureLimiter> _httpFailures;
    Sink _sink;
    std::unique_ptr<LoganVpnSummary> _vpnSummary;
    std::unique_ptr<LoganVpnRepetition> _vpnRepetition;
};

namespace {

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool onUiThread(const QCoreApplication* app) { return !app || QThread::currentThread() == app->thread(); }

// Runs `work` on the UI thread: now when called there, else on its next turn.
template <class Work>
void onUi(Work work) {
    // Running in place on the UI thread means that a record logged there has reached the sink or
    // writer before the logging call returns; crashAndFlush relies on this.
    auto* app = QCoreApplication::instance();
    if (onUiThread(app)) {
        work();
    } else {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
}

// The failure-limiter kind of a diagnostic, or none when it is written at once.
std::optional<std::string_view> diagnosticKind(HttpDiagnostic diagnostic) {
    // A success and a failure of the same matter share one kind, which lets the limiter relate a
    // recovery to its earlier failure. Progress and login-state diagnostics, such as
    // guestTokenRefreshing or loginExpired, fall to the default and are not folded.
    switch (diagnostic) {
        case HttpDiagnostic::dnsConnected:
        case HttpDiagnostic::dnsConnectionFailed: return "dns";
        case HttpDiagnostic::cachedAddressConnected:
        case HttpDiagnostic::cachedAddressFailed: return "cachedAddress";
        case HttpDiagnostic::guestTokenRefreshFailed: return "guestToken";
        case HttpDiagnostic::guestClientRegistered:
        case HttpDiagnostic::guestClientRegistrationFailed: return "guestClient";
        default: return std::nullopt;
    }
}

bool isFailureDiagnostic(HttpDiagnostic diagnostic) {
    return diagnostic == HttpDiagnostic::dnsConnectionFailed || diagnostic == HttpDiagnostic::cachedAddressFailed ||
           diagnostic == HttpDiagnostic::guestTokenRefreshFailed ||
           diagnostic == HttpDiagnostic::guestClientRegistrationFailed;
}

}  // namespace

// Tunnel records are judged the opposite way to the others: they are critical unless they begin
// with a routine prefix. The other types are critical by type (error, crash) or by failure markers
// in the text, so "HTTP event=result success=false" qualifies and the same line with
// "success=true" does not. Rewording such a message where it is logged changes its standing here.
bool Logan::isCritical(LoganLogType type, std::string_view message) {
    if (type == LoganLogType::awg) {
        static constexpr std::array<std::string_view, 4> kRoutine = {
            "VPN observation summary", "VPN repeat summary", "Windows path diagnostic",
            "P2P controller state=relay action=schedule"};
        for (const auto prefix : kRoutine) {
            if (startsWith(message, prefix)) return false;
        }
        return true;
    }
    if (type == LoganLogType::error || type == LoganLogType::crash) return true;
    return startsWith(message, "*** HTTP Error ***") ||
           contains(message, LoganFileSanitizer::kHttpClientErrorBlockMarker) ||
           contains(message, "\"event\":\"http_error") || contains(message, "\"outcome\":\"failure\"") ||
           startsWith(message, "HTTP event=error") ||
           (startsWith(message, "HTTP event=result") && contains(message, "success=false")) ||
           (startsWith(message, "HTTP poll event=result") && contains(message, "\"success\":false"));
}

// Gives "[time] [type] [tag] message" and a line end; without a tag that bracket is left out
// entirely.
std::string Logan::formatConsoleLine(const LoganRecord& record) {
    std::string line = "[" + record.time + "] [" + loganTypeName(record.type) + "] ";
    if (record.tag) line += "[" + *record.tag + "] ";
    return line + record.message + "\n";
}

std::string Logan::logFilePath() {
    return (QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs/") +
            QLatin1String(LoganFileStore::kFileName))
        .toStdString();
}

void Logan::_log(std::string_view message, LoganLogType type, bool isWrite, std::optional<std::string> tag,
                 bool forcePrint, bool preserveRaw) {
    // This is the usual case for code and error with their default arguments, so they return
    // before the text is copied or a turn is queued.
    if (!isWrite && !forcePrint) return;  // such a record has no effect at all
    // The text is copied because the caller's view may be gone when the UI thread gets to it. The
    // time is taken here so that waiting in the queue does not shift it.
    Call call{std::string(message), type, std::move(tag), isWrite, forcePrint, preserveRaw,
              loganTimestamp(base::clock().now())};
    onUi([call = std::move(call)]() mutable { Instance::get().handle(std::move(call)); });
}

// The filters come first, and a record that one of them absorbs returns at once, so it is neither
// echoed nor written. A tunnel line must pass both filters: one kept by the summary filter can
// still be folded as a repetition.
void Logan::Instance::handle(Call call) {
    if (call.isWrite) {
        // Noisy tunnel lines are folded into summaries instead of being written.
        if (call.type == LoganLogType::awg && !vpnSummary(true)->keep(call.message)) return;
        // Besides tunnel lines, code records about the control plane socket are checked for
        // repetition, but not by the summary filter.
        const bool repeating = call.type == LoganLogType::awg ||
                               (call.type == LoganLogType::code && startsWith(call.message, "Control plane socket "));
        if (repeating && !vpnRepetition(true)->keep(call.message, call.tag)) return;
    }
    // An absent tag compares unequal to "HTTP", so untagged records can be echoed. The echo must
    // precede the next line, which moves the record away.
    if (call.forcePrint && call.tag != "HTTP") _echo(call);
    if (call.isWrite) _fileOnly(std::move(call));
}

// Going through handle instead would feed the summary back into the filters that produced it.
void Logan::Instance::_emitVpnSummary(const std::string& line, const std::optional<std::string>& tag) {
    get()._fileOnly(Call{line, LoganLogType::awg, tag, true, false, false, loganTimestamp(base::clock().now())});
}

void Logan::Instance::_echo(const Call& call) {
    LoganRecord record;
    // The console does not pass through the writer, so the text is sanitised here, whatever
    // `preserveRaw` says.
    record.message = LoganFileSanitizer::sanitizeForLog(call.message, call.type);
    record.type = call.type;
    record.tag = call.tag;
    record.time = call.time;
    // Trims the formatted line's end, along with trailing blanks of the message, so that exactly
    // one line end is printed below.
    const QString line = loganTrimRight(QString::fromStdString(formatConsoleLine(record)));
    // Without an application object onUi runs on the calling thread, so echoes from several
    // threads can meet here; the lock keeps their lines whole.
    static std::mutex consoleMutex;
    std::lock_guard lock(consoleMutex);
    std::fputs((line.toStdString() + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Logan::Instance::_fileOnly(Call call) {
    // Must be worked out before the message is moved into the sink's record or the writer.
    const bool critical = isCritical(call.type, call.message);
    if (_sink) {
        _sink(LoganRecord{std::move(call.message), call.type, std::move(call.tag), critical, call.preserveRaw,
                          std::move(call.time)});
        return;
    }
    writer(true)->add(std::move(call.message), call.type, std::move(call.tag), critical, call.preserveRaw,
                      std::move(call.time));
}

// With `create` false the result is null until a first record or an export has made a writer,
// which lets flush and dispose do nothing when nothing was logged. The path is given as a
// function, so the writer decides when to ask for it.
std::shared_ptr<LoganWriter> Logan::Instance::writer(bool create) {
    if (!_writer && create) {
        _writer = LoganWriter::create([] { return base::Future<std::string>::value(Logan::logFilePath()); });
    }
    return _writer;
}

Logan::Sink Logan::setSink(Sink sink) { return Instance::get().setSink(std::move(sink)); }

void Logan::code(std::string_view message, bool isWrite, std::optional<std::string> tag) {
    _log(message, LoganLogType::code, isWrite, std::move(tag));
}
void Logan::error(std::string_view message, std::optional<std::string> tag, bool isWrite) {
    _log(message, LoganLogType::error, isWrite, std::move(tag));
}
void Logan::awg(std::string_view message, std::optional<std::string> module) {
    _log(message, LoganLogType::awg, true, std::move(module));
}
void Logan::network(std::string_view message, std::optional<std::string> tag) {
    _log(message, LoganLogType::network, true, std::move(tag));
}
// The "HTTP" tag keeps the block off the console, and the last argument marks it as raw for the
// writer.
void Logan::networkRaw(std::string_view message) {
    _log(message, LoganLogType::network, true, std::string("HTTP"), false, true);
}
void Logan::httpEvent(const base::Json& event) {
    _log(HttpLogEvent::encode(event), LoganLogType::network, true, std::string("HTTP"), false, true);
}
// A diagnostic without a kind is written at once. One with a kind also gets an outcome, and a
// failure an error type, before it goes to the limiter: dnsConnectionFailed yields outcome
// "failure" and errorType "connectionError", guestTokenRefreshFailed yields "businessError".
void Logan::httpDiagnostic(HttpDiagnostic diagnostic, std::optional<base::Json> businessCode,
                           std::optional<std::string> endpoint) {
    base::Json event = {{"schemaVersion", 1}, {"event", "http_diagnostic"}, {"diagnostic", httpDiagnosticName(diagnostic)}};
    if (endpoint) event["endpoint"] = *endpoint;
    if (businessCode) event["businessCode"] = *businessCode;

    const auto kind = diagnosticKind(diagnostic);
    if (!kind) {
        httpEvent(event);
        return;
    }
    const bool failed = isFailureDiagnostic(diagnostic);
    event["outcome"] = failed ? "failure" : "success";
    if (failed) event["errorType"] = (*kind == "dns" || *kind == "cachedAddress") ? "connectionError" : "businessError";
    // A connection that works is news only as the recovery after a failure of its key.
    const bool writeSuccess =
        diagnostic != HttpDiagnostic::dnsConnected && diagnostic != HttpDiagnostic::cachedAddressConnected;
    // The key holds the kind and not the diagnostic, so for endpoint "login" both
    // dnsConnectionFailed and dnsConnected give "diagnostic:dns:login". A missing endpoint is
    // spelled "null", which gathers such diagnostics under one key per kind.
    std::string key = "diagnostic:" + std::string(*kind) + ":" + endpoint.value_or("null");
    // The limiter belongs to the UI thread, while this function may be called from any, hence the
    // hop with owned copies.
    onUi([key = std::move(key), event = std::move(event), writeSuccess] {
        httpFailures().record(key, event, writeSuccess);
    });
}

LoganHttpFailureLimiter& Logan::httpFailures() { return *Instance::get().httpFailures(true); }

// The only entry point that forces an echo, so a crash is seen on the console as well as in the
// file.
void Logan::crash(std::string_view message) {
    _log(message, LoganLogType::crash, true, std::string("Crash"), true);
}
void Logan::behavior(std::string_view, std::optional<std::string>) {
    // Behaviour records are never written nor echoed.
}

base::Future<void> Logan::flush() {
    // The HTTP failure limiter and the tunnel-line filters write their pending
    // summaries here, before the writer is flushed.
    if (auto* limiter = Instance::get().httpFailures(false)) limiter->flush();
    // Asking with `create` false keeps a flush from building filters that have nothing pending.
    if (auto* summary = Instance::get().vpnSummary(false)) summary->flush();
    if (auto* repetition = Instance::get().vpnRepetition(false)) repetition->flush();
    // The local shared pointer keeps the writer alive while the flush is awaited, even if it is
    // forgotten meanwhile.
    if (const auto writer = Instance::get().writer(false)) co_await writer->flush();
}

// The order matters: flush writes the pending summaries while the writer is still open, then the
// limiter and filters are closed, and the writer goes last. Forgetting it afterwards is what lets
// a later record start a new one.
base::Future<void> Logan::dispose() {
    co_await flush();
    if (auto* limiter = Instance::get().httpFailures(false)) limiter->close();
    if (auto* summary = Instance::get().vpnSummary(false)) summary->close();
    if (auto* repetition = Instance::get().vpnRepetition(false)) repetition->close();
    if (const auto writer = Instance::get().writer(false)) {
        co_await writer->close();
        Instance::get().forgetWriter(writer);
    }
}

base::Future<std::optional<std::string>> Logan::exportLogFile() {
    // Records logged from other threads before this call are on their way to the
    // UI thread; one queued turn behind them lets them reach the writer first.
    if (auto* app = QCoreApplication::instance()) {
        base::Completer<void> queued;
        QMetaObject::invokeMethod(app, [queued]() mutable { queued.complete(); }, Qt::QueuedConnection);
        co_await queued.future();
    }
    // Runs after the queued turn, so that records from other threads and the summaries they lead
    // to are flushed before the copy is taken.
    co_await flush();
    // Creates the writer if need be, so an export does not depend on a record having been logged
    // first.
    const auto writer = Instance::get().writer(true);
    co_return co_await writer->exportSnapshot();
}

base::Future<void> Logan::crashAndFlush(std::string_view message) {
    // On the UI thread this hands the record over within the call, so the flush that follows
    // includes it; from another thread it would only be queued.
    crash(message);
    co_await flush();
}

}  // namespace lumvale
