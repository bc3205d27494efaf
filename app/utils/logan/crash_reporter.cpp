/*
 * Turns failures that no other code handled into crash records in the log. There are two paths:
 * errors the process survives go through report, which hops to the UI thread and spawns record,
 * while std::terminate and fatal Qt messages go through recordBeforeExit, which blocks until the
 * record is flushed or a time limit passes. Both use formatCrashMessage for the text. The handlers
 * found by install are kept in one shared State, and uninstall puts them back, so the two calls
 * must be paired.
 */
#include "app/utils/logan/crash_reporter.h"

#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/utils/logan/logan_error_type.h"
#include "app/utils/logan/logan_format.h"
#include "app/utils/logan/qt_platform_notices.h"
#include "base/async/combinators.h"
#include "base/async/uncaught.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <boost/stacktrace.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lumvale {

namespace {

// How long a dying process waits for its crash record to reach the file: a
// worker launch (5 s) and one write request (15 s).
constexpr std::chrono::milliseconds kLastRecordWait{20000};
constexpr std::size_t kMaxStackFrames = 64;

// `installed` is atomic because deliverGuarded and install may touch it from different threads;
// `inProgress` needs no such care, as report brings each record to the UI thread first.
struct State {
    std::atomic<bool> installed{false};
    bool inProgress = false;  // UI thread only
    base::UncaughtErrorHandler previousUncaught;
    std::terminate_handler previousTerminate = nullptr;
    QtMessageHandler previousMessageHandler = nullptr;
};

State& state() {
    static State s;
    return s;
}

// Without an application object there is no other thread to hand work to, so the current one
// counts as the UI thread and the work runs in place.
bool onUiThread() {
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Records asynchronously on the UI thread, wherever the error surfaced.
void report(std::string error, std::optional<std::string> stack, std::string_view source,
            std::optional<std::string> context = std::nullopt, std::optional<std::string> library = std::nullopt) {
    // The lambda owns copies of everything, `source` included, because a queued run happens after
    // the caller's views and locals are gone.
    auto run = [error = std::move(error), stack = std::move(stack), source = std::string(source),
                context = std::move(context), library = std::move(library)] {
        base::spawn(CrashReporter::record(error, stack, source, context, library));
    };
    if (onUiThread()) {
        run();
    } else {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(run), Qt::QueuedConnection);
    }
}

// For a process about to end: writes the record and waits (bounded) until it
// is on disk, running the UI loop meanwhile when called on the UI thread.
void recordBeforeExit(const std::string& message) {
    // With no application there is no event loop to wait in, so the record is only handed over,
    // without waiting for the flush.
    auto* app = QCoreApplication::instance();
    if (!app) return Logan::crash(message);
    if (onUiThread()) {
        const auto done = Logan::crashAndFlush(message);
        QEventLoop loop;
        done.onComplete([&loop](const base::Future<void>&) { loop.quit(); });
        QTimer::singleShot(kLastRecordWait, &loop, &QEventLoop::quit);
        loop.exec();
        return;
    }
    // The semaphore is shared because the wait below can time out and leave this function while
    // the queued lambda still has to release it.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        app,
        [message, done] { Logan::crashAndFlush(message).onComplete([done](const base::Future<void>&) { done->release(); }); },
        Qt::QueuedConnection);
    done->tryAcquire(1, static_cast<int>(kLastRecordWait.count()));
}

[[noreturn]] void onTerminate() {
    // Lets only the first terminate write a record. A second one, from another thread or from the
    // recording itself, goes straight to the previous handler instead of recursing.
    static std::atomic<bool> entered{false};
    if (!entered.exchange(true)) {
        try {
            const std::exception_ptr error = std::current_exception();
            const std::string text =
                error ? LoganErrorSummary::describe(error) : "terminate called without an active exception";
            recordBeforeExit(CrashReporter::formatCrashMessage(text, CrashReporter::currentStack(), std::nullopt,
                                                               std::nullopt, CrashReporter::kPlatformSource));
        } catch (...) {
            // Nothing more can be done for a dying process.
        }
    }
    // A terminate handler is expected not to return; abort covers a missing handler or one that
    // does, and so keeps the noreturn promise.
    if (const auto previous = state().previousTerminate) previous();
    std::abort();
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Lesser messages are no crash: a platform notice is consumed by the log, and anything else
    // goes to the handler that was there before.
    if (type != QtCriticalMsg && type != QtFatalMsg) {
        if (logPlatformNotice(type, context, message)) return;
        if (const auto previous = state().previousMessageHandler) previous(type, context, message);
        return;
    }
    std::optional<std::string> library;
    // "default" is the category Qt gives to messages logged without one, so it names no library
    // and is left out.
    if (context.category && std::strcmp(context.category, "default") != 0) library = context.category;
    std::optional<std::string> where;
    // Qt leaves the file null when the message context is not compiled in, as is usual in release
    // builds; the record then has no context line.
    if (context.file) {
        where = std::string(context.file) + ":" + std::to_string(context.line);
        if (context.function) *where += std::string(" ") + context.function;
    }
    // A fatal message must be on disk before this returns, since a queued record would die with
    // the process; hence the blocking path.
    if (type == QtFatalMsg) {
        recordBeforeExit(CrashReporter::formatCrashMessage(message.toStdString(), CrashReporter::currentStack(), where,
                                                           library, CrashReporter::kFrameworkSource));
        return;  // Qt ends the process
    }
    report(message.toStdString(), CrashReporter::currentStack(), CrashReporter::kFrameworkSource, where, library);
}

}  // namespace

void CrashReporter::install() {
    State& s = state();
    // The exchange tests and marks in one step. A second pass would save this class's own handlers
    // as the previous ones, and onTerminate would then call itself.
    if (s.installed.exchange(true)) return;
    s.previousUncaught = base::setUncaughtErrorHandler(
        [](std::exception_ptr error) { CrashReporter::onZoneError(error, CrashReporter::currentStack()); });
    s.previousTerminate = std::set_terminate(onTerminate);
    s.previousMessageHandler = qInstallMessageHandler(onQtMessage);
}

void CrashReporter::uninstall() {
    State& s = state();
    if (!s.installed.exchange(false)) return;
    base::setUncaughtErrorHandler(std::move(s.previousUncaught));
    std::set_terminate(s.previousTerminate);
    qInstallMessageHandler(s.previousMessageHandler);
}

void CrashReporter::onZoneError(std::exception_ptr error, std::optional<std::string> stack) {
    report(LoganErrorSummary::describe(error), std::move(stack), kZoneSource);
}

bool CrashReporter::deliverGuarded(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (...) {
        // When the hooks are not installed, the original exception is rethrown unchanged and the
        // caller sees it as if there were no guard.
        if (!state().installed) throw;
        report(LoganErrorSummary::describe(std::current_exception()), currentStack(), kPlatformSource);
        return false;
    }
}

base::Future<void> CrashReporter::record(std::string error, std::optional<std::string> stack, std::string source,
                                         std::optional<std::string> context, std::optional<std::string> library) {
    State& s = state();
    // The flag stays set across the await below, so the check also covers errors that reach the UI
    // thread while the write is still pending.
    if (s.inProgress) co_return;  // errors raised while reporting are not reported again
    s.inProgress = true;
    std::optional<std::string> failure;
    try {
        co_await Logan::crashAndFlush(formatCrashMessage(error, stack, context, library, source));
    } catch (...) {
        // Only the type name is kept, so the console line below shows none of the exception's own
        // text.
        failure = logan_error_type::currentExceptionTypeName();
    }
    if (failure) {
        std::printf("[CRASH] report sanitization failed errorType=%s\n", failure->c_str());
        std::fflush(stdout);
    }
    // Reached after success and failure alike, since the catch above takes every exception;
    // otherwise one failed record would silence all later ones.
    s.inProgress = false;
}

// Absent or empty parts leave no line behind. Source "qt", library "qml", no context, error "boom"
// and no stack give "source=qt", "library=qml" and "error=boom" on three lines.
std::string CrashReporter::formatCrashMessage(std::string_view error, const std::optional<std::string>& stack,
                                              const std::optional<std::string>& context,
                                              const std::optional<std::string>& library, std::string_view source) {
    std::string text = "source=" + std::string(source);
    if (library && !library->empty()) text += "\nlibrary=" + *library;
    if (context && !context->empty()) text += "\ncontext=" + *context;
    text += "\nerror=" + std::string(error);
    if (stack) text += "\nstack:\n" + *stack;
    return loganTrimRight(QString::fromStdString(text)).toStdString();
}

std::optional<std::string> CrashReporter::currentStack() {
    // Skips one frame, this function's own, so that the trace starts at the caller, and stops
    // after 64 frames to bound the record's size.
    const boost::stacktrace::stacktrace trace(1, kMaxStackFrames);
    if (trace.empty()) return std::nullopt;
    return boost::stacktrace::to_string(trace);
}

}  // namespace lumvale
