#pragma once
// The application's one log: static entry points named after the record type.
// Nothing else in the application writes log files.
//
// The logging entry points may be called from any thread and never fail
// towards the caller: the time is stamped in the caller's turn and the record
// is handed to the UI thread, which queues it for the writer's worker. The
// asynchronous operations (flush, dispose, exportLogFile, crashAndFlush)
// belong to the UI thread.
#include "app/utils/logan/http_diagnostic.h"
#include "base/async/future.h"
#include "base/json.h"


#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// Stored order matters: the index is what a queued record carries.
enum class LoganLogType { code = 0, crash = 1, error = 2, network = 3, websocket = 4, behavior = 5, awg = 6 };

// A record on its way to the writer.
struct LoganRecord {
    std::string message;
    LoganLogType type = LoganLogType::code;
    std::optional<std::string> tag;
    bool critical = false;
    bool preserveRaw = false;
    std::string time;  // "yyyy-MM-dd HH:mm:ss", local time at the call
};

class LoganHttpFailureLimiter;
class LoganWriter;

class Logan {
public:
    using Sink = std::function<void(const LoganRecord&)>;

    static void code(std::string_view message, bool isWrite = false,
                     std::optional<std::string> tag = std::nullopt);
    static void error(std::string_view message, std::optional<std::string> tag, bool isWrite = false);
    static void awg(std::string_view message, std::optional<std::string> module);
    static void network(std::string_view message, std::optional<std::string> tag);
    // An HTTP text block that is already masked; written unchanged.
    static void networkRaw(std::string_view message);
    // An HTTP event: its allow-listed JSON text, written unchanged.
    static void httpEvent(const base::Json& event);
    // A diagnostic of the control-plane client, folded by the failure limiter where
    // it has a kind (connection and guest-client outcomes), else written at once.
    // `endpoint` is the label of the request's URI (LoganHttpPersistencePolicy::endpoint),
    // given by the HTTP side so that the log needs no knowledge of the services.
    static void httpDiagnostic(HttpDiagnostic diagnostic, std::optional<base::Json> businessCode = std::nullopt,
                               std::optional<std::string> endpoint = std::nullopt);
    static void crash(std::string_view message);
    static void behavior(std::string_view message, std::optional<std::string> tag = std::nullopt);

    // Every record queued so far is on disk or given up (and counted as lost).
    static base::Future<void> flush();
    // Flushes and closes the writer; a later record starts a new one.
    static base::Future<void> dispose();
    // The path of a fresh copy of the log file (every record logged before the
    // call included, from any thread), or none when there is no log file; a
    // failed copy fails with LoganSnapshotError.
    static base::Future<std::optional<std::string>> exportLogFile();
    static base::Future<void> crashAndFlush(std::string_view message);

    // The HTTP failure limiter, made at first use. UI thread only.
    static LoganHttpFailureLimiter& httpFailures();

    // The log file: "logs/Lumvale_win_log.txt" in the application's data folder.
    static std::string logFilePath();

    // Records that reach the file path go to `sink` instead of the writer while
    // one is installed (diagnostic capture; tests use it). Returns the previous one.
    static Sink setSink(Sink sink);

private:
    struct Call;
    class Instance;

    // Records kept under queue pressure.
    static bool isCritical(LoganLogType type, std::string_view message);
    static std::string formatConsoleLine(const LoganRecord& record);

    static void _log(std::string_view message, LoganLogType type, bool isWrite, std::optional<std::string> tag,
                     bool forcePrint = false, bool preserveRaw = false);
};

}  // namespace lumvale
