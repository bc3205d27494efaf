/*
 * Measures upload speed by sending zero bytes as the body of one HTTP POST over a plain TCP socket
 * for a limited window, then working out a rate from what the device reports back. run creates an
 * Attempt that the coroutines share: _exchange connects, sends the head, starts _writeBody and
 * waits for the reply. Meanwhile socket signals and timers update the same Attempt and complete
 * the events those waits race against. Errors raised inside a signal are stored and judged later,
 * because a complete reply outweighs a failed write. Cancelling closes the socket and wakes the
 * waits, and run does the final clean-up for success and failure alike.
 */
#include "app/pages/connection/speed_test/speed_test_service.h"

#include "app/network/_dio/base/http_connection.h"
#include "app/pages/connection/speed_test/speed_test_log.h"
#include "app/pages/connection/speed_test/speed_test_request.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/logan/logan_error_summary.h"
#include "base/async/combinators.h"
#include "base/async/first_of.h"

#include <QAbstractSocket>
#include <QObject>

#include <algorithm>
#include <cstdio>

namespace lumvale {

namespace {

// The view borrows the array's storage, so it must not be kept across a change to the array, such
// as onData appending to the reply.
std::string_view bytesOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Rethrows the stored exception to recover its type. The specific handlers stand before
// std::exception so that address, port, uri or duration reach the log.
std::string errorSummary(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SocketException& e) {
        return std::string("SocketException message=") + e.what() + " address=" + speed_test_log::orNull(e.address()) +
               " port=" + (e.port() != 0 ? std::to_string(e.port()) : "null") +
               " osError=" + (e.osErrorCode() ? std::to_string(*e.osErrorCode()) : "null");
    } catch (const HttpException& e) {
        return std::string("HttpException message=") + e.what() + " uri=" + speed_test_log::orNull(e.uri());
    } catch (const base::TimeoutException& e) {
        return std::string("TimeoutException message=") + e.what() + " duration=" + std::to_string(e.limit().count()) +
               "ms";
    } catch (const std::exception& e) {
        return LoganErrorSummary::typeName(error) + " error=" + e.what();
    } catch (...) {
        return LoganErrorSummary::typeName(error) + " error=null";
    }
}

// Reads the error text while the socket still exists, so call it before the socket is reset.
SocketException socketErrorOf(const QAbstractSocket& socket, const QUrl& uri) {
    return SocketException(socket.errorString().toStdString(), std::nullopt, uri.host().toStdString(),
                           uri.port(speed_test_request::kPort));
}

}  // namespace

// State of one run. The coroutines own it through shared_ptr, while socket and window timer
// callbacks hold it weakly. Several events come as a flag plus a Completer: the flag answers a
// check at once, the Completer wakes a waiting coroutine. Nothing is locked, so callbacks and
// coroutines must share one thread.
struct SpeedTestService::Attempt {
    // uri is declared before uriText and so is already set when the text is built; this->uri is
    // needed because the parameter of that name has been moved from by then.
    Attempt(base::Clock& clock, const SpeedTestSettings& settings, QUrl uri)
        : clock(clock),
          settings(settings),
          uri(std::move(uri)),
          uriText(speed_test_request::text(this->uri)),
          chunk(static_cast<qsizetype>(settings.chunkSize), '\0') {}

    // Held by reference: the clock must outlive the attempt, which can itself outlive the service
    // while a coroutine still runs.
    base::Clock& clock;
    const SpeedTestSettings settings;
    const QUrl uri;
    const std::string uriText;
    // The one zero-filled buffer every body write takes its bytes from.
    const QByteArray chunk;
    // This and the next two callbacks may be empty; each is tested before it is called.
    std::function<void()> onMeasurementFinished;
    std::function<void()> onSendingStarted;
    SendingFinished onSendingFinished;

    SocketHandle socket;
    QByteArray reply;
    bool replyComplete = false;
    base::Completer<void> replyCompleted;
    bool streamEnded = false;
    // readError comes from the socket's error signal, socketError from a write that was not fully
    // accepted, overflow from a reply above the limit. They are kept here because an exception
    // thrown in a signal handler would not reach the waiting coroutine.
    std::exception_ptr readError;
    std::exception_ptr socketError;
    std::exception_ptr overflow;

    bool cancelled = false;
    bool windowEnded = false;
    base::Completer<void> windowEndedEvent;
    bool finished = false;
    // Completed once the attempt is finished or cancelled: every wait races it.
    base::Completer<void> stopped;
    base::Timer windowTimer;

    base::Clock::MonotonicTime bodyStart;
    // Counts bytes queued to the socket, not bytes the device has confirmed.
    std::int64_t sentBytes = 0;
    std::int64_t writeCount = 0;

    QString host() const { return uri.host(); }
    quint16 port() const { return static_cast<quint16>(uri.port(speed_test_request::kPort)); }
    base::Duration sinceBodyStart() const {
        return std::chrono::duration_cast<base::Duration>(clock.monotonicNow() - bodyStart);
    }

    // Reached from new data, the stream's end and errors, in varying order, so the flag keeps the
    // event from being completed twice.
    void markReplyComplete() {
        if (replyComplete) return;
        replyComplete = true;
        replyCompleted.complete();
    }
    void endWindow() {
        if (windowEnded) return;
        windowEnded = true;
        windowEndedEvent.complete();
    }
    void stop() {
        if (!stopped.isCompleted()) stopped.complete();
    }
    // The flag is set before stop wakes the waiters, so a resumed writer sees it and leaves its
    // loop. The socket stays open here; run resets it afterwards.
    void finish() {
        finished = true;
        windowTimer.cancel();
        stop();
    }
    // The attempt goes on only to notice it was cancelled; its socket is gone.
    void abandon() {
        // Flag and socket change before stop, so a woken coroutine already finds the attempt
        // cancelled. The window timer may still fire, but its callback checks this flag.
        cancelled = true;
        socket.reset();
        stop();
    }

    std::exception_ptr cancelledError() const { return std::make_exception_ptr(HttpException("Speed test cancelled", uriText)); }
    // The error fields of the failure lines, with the header summary of what arrived.
    std::string failureFields(const std::exception_ptr& error) const {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
        std::string fields = " ";
        fields.append(errorSummary(error))
            .append(" responseBytes=")
            .append(std::to_string(reply.size()))
            .append(" partialHeaders=")
            .append(_rawHeadersSummary(bytesOf(reply)))
            .append(" stack=")
            .append(LoganErrorSummary::stackSummary());
        return fields;
    }

    // Completes once the socket has handed everything queued to the network,
    // or fails with the socket's error. Never completes when the socket is
    // destroyed first: callers race it against the attempt's end.
    base::Future<void> drained() const {
        base::Completer<void> done;
        QAbstractSocket* s = socket.get();
        // With nothing queued, bytesWritten would have no reason to fire, so the future is
        // completed at once.
        if (s == nullptr || s->bytesToWrite() == 0) {
            done.complete();
            return done.future();
        }
        // As a child of the socket the waiter goes when the socket goes, taking both connections
        // with it. Otherwise it removes itself after completing, by deleteLater because its own
        // handler is still running.
        auto* waiter = new QObject(s);
        QObject::connect(s, &QIODevice::bytesWritten, waiter, [done, s, waiter]() mutable {
            // bytesWritten also reports partial progress: with 100 bytes queued and 60 written, 40
            // remain and the wait goes on.
            if (done.isCompleted() || s->bytesToWrite() > 0) return;
            done.complete();
            waiter->deleteLater();
        });
        QObject::connect(s, &QAbstractSocket::errorOccurred, waiter,
                         [done, s, waiter, target = uri]() mutable {
                             if (done.isCompleted()) return;
                             done.completeError(socketErrorOf(*s, target));
                             waiter->deleteLater();
                         });
        return done.future();
    }

    void onData() {
        // The overflow branch or abandon may have reset the socket already, and onStreamDone calls
        // this method regardless.
        if (!socket) return;
        reply += readAvailable(*socket);
        // A reply of exactly replyLimit bytes is still accepted. Beyond that the reply is marked
        // complete only to end the waits; _exchange then throws the stored overflow instead of
        // parsing.
        if (reply.size() > settings.replyLimit) {
            overflow = std::make_exception_ptr(
                FormatException("Speed test reply exceeds " + std::to_string(settings.replyLimit) + " bytes"));
            socket.reset();
            markReplyComplete();
            return;
        }
        if (!replyComplete && _hasCompleteRawResponse(bytesOf(reply))) markReplyComplete();
    }
    void onStreamDone() {
        // Takes the last buffered bytes first, so that the log and the parser see the whole reply.
        // A closing peer can bring both an error signal and disconnected here, and streamEnded
        // lets only the first go further.
        onData();
        if (streamEnded) return;
        streamEnded = true;
        speed_test_log::write("SpeedTestService: raw response stream done uri=" + uriText + " responseBytes=" +
                              std::to_string(reply.size()) + " headers=" + _rawHeadersSummary(bytesOf(reply)));
        // The close ends the reply even without a usable Content-Length; the parser then judges
        // what arrived.
        markReplyComplete();
    }
    // Ends the wait for the reply, but the error decides the outcome only if no reply bytes
    // arrived.
    void onReadError(QAbstractSocket& s) {
        readError = std::make_exception_ptr(socketErrorOf(s, uri));
        speed_test_log::write("SpeedTestService: raw response stream error uri=" + uriText + failureFields(readError));
        markReplyComplete();
    }
    // Does not mark the reply complete, unlike onReadError: a device may have answered before the
    // write failed, and that answer can still come in.
    void onSocketError(QAbstractSocket& s) {
        socketError = std::make_exception_ptr(socketErrorOf(s, uri));
        speed_test_log::write("SpeedTestService: raw socket done error uri=" + uriText + failureFields(socketError));
    }
};

SpeedTestService::SpeedTestService(base::Clock& clock, SpeedTestSettings settings)
    : _clock(clock), _settings(settings) {}

// A running coroutine holds its own reference to the attempt, so it is woken to end by itself and
// must not touch the service afterwards.
SpeedTestService::~SpeedTestService() {
    if (_current) _current->abandon();
}

std::optional<QUrl> SpeedTestService::resolveUri(const std::optional<std::string>& rawAddress) const {
    return speed_test_request::resolve(rawAddress, speed_test_log::write);
}

void SpeedTestService::cancel() {
    speed_test_log::write("SpeedTestService: cancel called");
    // _current stays set until run clears it. Calling cancel again is harmless, since stop
    // completes its event only once.
    if (_current) _current->abandon();
}

base::Future<SpeedTestResult> SpeedTestService::run(QUrl uri, std::function<void()> onMeasurementFinished,
                                                    std::function<void()> onSendingStarted,
                                                    SendingFinished onSendingFinished) {
    // A new attempt starts uncancelled.
    auto attempt = std::make_shared<Attempt>(_clock, _settings, std::move(uri));
    attempt->onMeasurementFinished = std::move(onMeasurementFinished);
    attempt->onSendingStarted = std::move(onSendingStarted);
    attempt->onSendingFinished = std::move(onSendingFinished);
    _current = attempt;
    // The service may be destroyed during the co_await below, so later code uses the attempt's
    // clock and settings and tests alive before touching _current.
    const auto alive = _lifetime.watch();
    speed_test_log::write("SpeedTestService: run start uri=" + attempt->uriText);
    const auto started = attempt->clock.monotonicNow();

    std::exception_ptr failure;
    _SpeedTestResponseMetrics metrics;
    try {
        metrics = co_await _exchange(attempt);
    } catch (...) {
        // Stored rather than handled here, so that both outcomes pass through the same closing
        // steps before the error is rethrown.
        failure = std::current_exception();
    }
    // After a failure such as a result timeout the writer may still be waiting on the socket; this
    // wakes it and stops the window timer. After a success it repeats harmlessly.
    attempt->finish();
    speed_test_log::write("SpeedTestService: closing client uri=" + attempt->uriText);
    attempt->socket.reset();
    // A later run may have put its own attempt here, which must stay reachable for cancel.
    if (alive && _current == attempt) _current.reset();
    if (failure) {
        speed_test_log::write("SpeedTestService: request failed uri=" + attempt->uriText +
                              attempt->failureFields(failure));
        std::rethrow_exception(failure);
    }

    const SpeedTestSettings& settings = attempt->settings;
    // The device's own elapsed time is preferred; without it the full configured window counts,
    // even if sending ended sooner.
    const std::chrono::microseconds duration =
        metrics.serverElapsed.value_or(std::chrono::duration_cast<std::chrono::microseconds>(settings.measurementWindow));
    // Also keeps a zero duration, possible with a zero window, out of the division below.
    if (metrics.receivedBytes <= 0 || duration.count() <= 0) throw FormatException("Invalid speed test byte count");
    const double seconds = static_cast<double>(duration.count()) / 1e6;
    // A rate reported by the device wins over the computed one. Otherwise 125,000,000 bytes in 10
    // s are 1,000,000,000 bits, 100,000,000 per second, so 100 Mbps.
    const double mbps = metrics.serverMbps.value_or(static_cast<double>(metrics.receivedBytes) * 8 / seconds / 1000 / 1000);
    char mbpsText[64];
    std::snprintf(mbpsText, sizeof mbpsText, "%.2f", mbps);
    speed_test_log::write(
        "SpeedTestService: run success uri=" + attempt->uriText + " receivedBytes=" +
        std::to_string(metrics.receivedBytes) + " calculationDurationMs=" + std::to_string(duration.count() / 1000) +
        " serverMbps=" + speed_test_text::fieldValue(metrics.serverMbps) + " actualElapsedMs=" +
        std::to_string(std::chrono::duration_cast<base::Duration>(attempt->clock.monotonicNow() - started).count()) +
        " mbps=" + mbpsText);
    co_return SpeedTestResult{metrics.receivedBytes, duration, mbps};
}

// Opens the TCP connection, raced against the timeout and the attempt's stop. The shared_ptr is
// taken by value so that the attempt lives through the suspension.
base::Future<void> SpeedTestService::_connect(std::shared_ptr<Attempt> a) {
    ConnectionTask task = connectTcp(a->host(), a->port());
    base::Completer<void> expired;
    const base::Timer limit =
        a->clock.oneShot(a->settings.connectTimeout, [expired]() mutable { expired.complete(); });
    // Drops the socket from the type so that firstOf can race it with the void events; the socket
    // itself is taken from task.socket below.
    const base::Future<void> connected = base::withoutResult(task.socket);
    const std::size_t first = co_await base::firstOf(connected, expired.future(), a->stopped.future());
    // Index 0 is the connection, 1 the timeout, 2 the stop. In the last two cases the pending
    // connect is given up before throwing.
    if (first != 0) task.cancel();
    if (first == 1) {
        throw SocketException("Connection timed out", std::nullopt, a->host().toStdString(), a->port());
    }
    if (first == 2) std::rethrow_exception(a->cancelledError());
    try {
        // A finished future may hold a failure, which result() throws; it is wrapped so that the
        // log shows host and port.
        a->socket = task.socket.result();
    } catch (const std::exception& e) {
        throw SocketException(e.what(), std::nullopt, a->host().toStdString(), a->port());
    }
}

base::Future<_SpeedTestResponseMetrics> SpeedTestService::_exchange(std::shared_ptr<Attempt> a) {
    const SpeedTestSettings& settings = a->settings;
    speed_test_log::write("SpeedTestService: opening raw POST uri=" + a->uriText + " host=" + a->host().toStdString() +
                          " port=" + std::to_string(a->port()) + " scheme=" + a->uri.scheme().toStdString());
    co_await _connect(a);
    QAbstractSocket* socket = a->socket.get();
    // Turns off Nagle's algorithm, so that small segments are not held back waiting for
    // acknowledgements.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The attempt owns the socket and the socket's connections own these lambdas; a shared_ptr
    // inside them would keep both alive in a cycle.
    const std::weak_ptr<Attempt> weak = a;
    QObject::connect(socket, &QIODevice::readyRead, socket, [weak] {
        if (const auto attempt = weak.lock()) attempt->onData();
    });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [weak] {
        if (const auto attempt = weak.lock()) attempt->onStreamDone();
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [weak, socket](QAbstractSocket::SocketError error) {
        const auto attempt = weak.lock();
        if (!attempt) return;
        // The head asks for "Connection: close", so the peer closing is the normal end of a reply,
        // not a read error.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            attempt->onStreamDone();
        } else {
            attempt->onReadError(*socket);
        }
    });
    speed_test_log::write("SpeedTestService: raw socket opened uri=" + a->uriText +
                          " remote=" + socket->peerAddress().toString().toStdString() + ":" +
                          std::to_string(socket->peerPort()) + " tcpNoDelay=true");

    // The head is only queued; the wait is for the socket to hand it on.
    const QByteArray head = speed_test_request::head(a->uri, settings.targetBytes);
    if (socket->write(head) != head.size()) a->onSocketError(*socket);
    {
        base::Completer<void> expired;
        const base::Timer limit =
            a->clock.oneShot(settings.headerFlushTimeout, [expired]() mutable { expired.complete(); });
        const base::Future<void> drain = a->drained();
        const std::size_t first = co_await base::firstOf(drain, expired.future(), a->stopped.future());
        if (first == 1) throw base::TimeoutException(settings.headerFlushTimeout, "Speed test header flush timed out");
        if (first == 2) std::rethrow_exception(a->cancelledError());
        // The drain may have finished with the socket's error, which is thrown here.
        drain.result();
    }
    // replace edits the array in place, so the log form is made from a copy.
    QByteArray shownHead = head;
    speed_test_log::write("SpeedTestService: raw POST headers sent uri=" + a->uriText +
                          " headers=" + shownHead.replace("\r\n", " | ").toStdString());

    // Taken after the head has left the socket's queue, so connecting and the head do not use up
    // the measurement window.
    a->bodyStart = a->clock.monotonicNow();
    // Keeps a cancelled attempt from announcing that sending has started.
    if (a->cancelled) std::rethrow_exception(a->cancelledError());
    speed_test_log::write(
        "SpeedTestService: streaming POST body start uri=" + a->uriText +
        " durationMs=" + std::to_string(settings.measurementWindow.count()) +
        " chunkSize=" + std::to_string(settings.chunkSize) + " targetBytes=" + std::to_string(settings.targetBytes) +
        " flushAfterBytes=" + std::to_string(settings.flushAfterBytes) + " framing=http11ContentLength");
    if (a->onSendingStarted) a->onSendingStarted();

    // Ends the window even while the writer is suspended in a drain. If the reply completes first,
    // finish cancels this timer and onMeasurementFinished is not called.
    a->windowTimer = a->clock.oneShot(settings.measurementWindow, [weak] {
        const auto attempt = weak.lock();
        if (!attempt || attempt->cancelled || attempt->finished) return;
        attempt->endWindow();
        if (attempt->onMeasurementFinished) attempt->onMeasurementFinished();
        speed_test_log::write("SpeedTestService: measurement window finished uri=" + attempt->uriText +
                              " sentBytes=" + std::to_string(attempt->sentBytes) +
                              " durationMs=" + std::to_string(attempt->settings.measurementWindow.count()));
    });

    // The writer against the reply: a writer's error stands only when the reply
    // is still incomplete one turn later.
    const base::Future<void> writer = _writeBody(a);
    const std::size_t first = co_await base::firstOf(writer, a->replyCompleted.future());
    if (first == 0 && writer.hasError()) {
        // The device may answer and close early, which makes the write fail before the answer has
        // been read; the extra turn lets onData take it in.
        co_await base::completed();
        if (!a->replyComplete) writer.result();
    }

    if (!a->replyComplete) {
        // The limit runs from the start of the body, not from the end of sending: with a 30 s
        // limit and a writer that took 10 s, 20 s are left.
        const base::Duration left = settings.resultTimeout - a->sinceBodyStart();
        const base::TimeoutException timedOut(settings.resultTimeout, "Speed test result timed out");
        if (left <= base::Duration::zero()) throw timedOut;
        base::Completer<void> expired;
        const base::Timer limit = a->clock.oneShot(left, [expired]() mutable { expired.complete(); });
        const std::size_t waited =
            co_await base::firstOf(a->replyCompleted.future(), expired.future(), a->stopped.future());
        if (waited == 1) throw timedOut;
        if (waited == 2) std::rethrow_exception(a->cancelledError());
    }

    // Comes before the await so that a writer still in its loop is told to leave it. Waiting for
    // the writer means onSendingFinished, if called, runs before the result is returned.
    a->finish();
    try {
        co_await writer;
    } catch (...) {
        // Judged above: a writer's error after a complete reply does not count.
    }

    // Overflow is checked first because its reply is not empty. The other errors count only
    // without reply bytes; otherwise the parser decides on what arrived.
    if (a->overflow) std::rethrow_exception(a->overflow);
    if (a->readError && a->reply.isEmpty()) std::rethrow_exception(a->readError);
    if (a->socketError && a->reply.isEmpty()) std::rethrow_exception(a->socketError);
    co_return _parseResponseMetrics(a->uriText, bytesOf(a->reply), speed_test_log::write);
}

// Sends the body in batches: queue chunks up to flushAfterBytes, then wait until the socket has
// passed them on. This bounds the memory the queue takes and lets signals and timers run between
// batches.
base::Future<void> SpeedTestService::_writeBody(std::shared_ptr<Attempt> a) {
    const SpeedTestSettings& settings = a->settings;
    // Evaluated anew after each wait, since signals, timers and cancel can change these fields
    // while the writer is suspended.
    const auto stops = [&] {
        return a->cancelled || a->finished || !a->socket || a->sentBytes >= settings.targetBytes || a->windowEnded;
    };
    while (!stops()) {
        std::int64_t batch = 0;
        // The batch size is tested before a write, so it can be overshot by less than one chunk:
        // with a limit of 1000 and chunks of 300, four writes queue 1200 bytes.
        while (a->socket && batch < settings.flushAfterBytes && a->sentBytes < settings.targetBytes &&
               !a->windowEnded) {
            // The window timer cannot fire while this loop runs without suspending, so the clock
            // is read here as well.
            if (a->sinceBodyStart() >= settings.measurementWindow) {
                a->endWindow();
                break;
            }
            // The last chunk is cut to fit: with a target of 1000 and 900 sent, a chunk of 300
            // shrinks to 100. The body thus never exceeds the Content-Length in the head.
            const std::int64_t size = std::min(settings.chunkSize, settings.targetBytes - a->sentBytes);
            // Only queues the bytes; the drain below is the one wait.
            if (a->socket->write(a->chunk.constData(), size) != size) {
                a->onSocketError(*a->socket);
                break;
            }
            batch += size;
            a->sentBytes += size;
            ++a->writeCount;
        }
        // Once the window is over the writer leaves without waiting for the bytes still queued.
        if (batch == 0 || a->windowEnded) break;
        const base::Future<void> drain = a->drained();
        const std::size_t first = co_await base::firstOf(drain, a->replyCompleted.future(), a->windowEndedEvent.future(), a->stopped.future());
        // A reply, the window's end or a stop each end sending at once, even with bytes still
        // queued.
        if (first != 0) break;
        if (drain.hasError() && !a->replyComplete) drain.result();
        // A write refused partway through a batch shows up here, after the earlier chunks have
        // drained.
        if (a->socketError && !a->replyComplete) std::rethrow_exception(a->socketError);
    }
    // Thrown before the report below, so onSendingFinished is not called for a cancelled attempt.
    if (a->cancelled) std::rethrow_exception(a->cancelledError());
    // A complete reply takes precedence over the byte count, even if the target was also reached.
    const char* reason = a->replyComplete                           ? "response"
                         : a->sentBytes < settings.targetBytes ? "measurementWindow"
                                                                     : "byteLimit";
    const base::Duration elapsed = a->sinceBodyStart();
    speed_test_log::write("SpeedTestService: sending finished uri=" + a->uriText + " sentBytes=" +
                          std::to_string(a->sentBytes) + " writeCount=" + std::to_string(a->writeCount) +
                          " elapsedMs=" + std::to_string(elapsed.count()) + " reason=" + reason);
    if (a->onSendingFinished) a->onSendingFinished(a->sentBytes, elapsed);
}

}  // namespace lumvale
