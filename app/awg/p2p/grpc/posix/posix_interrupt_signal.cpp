/*
 * Carries an interrupt from the signal handler through a pipe into interrupted(), which starts
 * each active listener's work and ends the process once all of it has completed. The handler
 * reaches the pipe through one process-wide descriptor, which the constructor claims and the
 * destructor gives up. The SIGINT action itself is replaced only at the first listen(), so until
 * then an interrupt acts as it did before.
 */
#include "app/awg/p2p/grpc/posix/posix_interrupt_signal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace lumvale {
namespace {

// The write end of the live instance's pipe: the only thing the handler may touch.
std::atomic<int> gWakeFd{-1};

void onSigint(int) {
    // The interrupted code may be about to read errno, which write() can change.
    const int savedErrno = errno;
    const int fd = gWakeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// Ends the process as an unhandled SIGINT does.
[[noreturn]] void endAsInterrupted() {
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    _exit(128 + SIGINT);  // only when SIGINT is blocked
}

}  // namespace

PosixInterruptSignal::PosixInterruptSignal() {
    // Non-blocking on both ends: a full pipe cannot stall the handler, and the draining loop ends
    // when the pipe is empty.
    if (pipe2(_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Unable to create the interrupt pipe");
    int expected = -1;
    // A throwing constructor runs no destructor, so both ends are closed here by hand.
    if (!gWakeFd.compare_exchange_strong(expected, _pipe[1])) {
        close(_pipe[0]);
        close(_pipe[1]);
        throw std::logic_error("Only one interrupt watch may exist at a time");
    }
    _notifier = std::make_unique<QSocketNotifier>(_pipe[0], QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] { interrupted(); });
}

PosixInterruptSignal::~PosixInterruptSignal() {
    // The order matters: the handler goes first, then its descriptor, and the notifier goes before
    // the descriptor it watches is closed.
    if (_installed) sigaction(SIGINT, &_previous, nullptr);
    gWakeFd.store(-1);
    _notifier.reset();
    close(_pipe[0]);
    close(_pipe[1]);
}

base::StreamSubscription PosixInterruptSignal::listen(Listener listener) {
    install();
    auto active = std::make_shared<bool>(true);
    _listeners.push_back(Entry{active, std::move(listener)});
    return base::StreamSubscription(active);
}

void PosixInterruptSignal::install() {
    if (_installed) return;
    struct sigaction action {};
    action.sa_handler = onSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, &_previous) != 0) throw std::runtime_error("Unable to watch the interrupt signal");
    _installed = true;
}

void PosixInterruptSignal::interrupted() {
    char bytes[16];
    // Draining comes before the repeat check, since unread bytes would keep activating the
    // notifier.
    while (read(_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (_interrupted) return;
    _interrupted = true;
    std::vector<base::Future<void>> work;
    for (const Entry& entry : _listeners) {
        if (!*entry.active) continue;
        try {
            work.push_back(entry.listener());
        } catch (...) {
            // A listener that cannot start its work must not keep the process alive.
        }
    }
    finishThenEnd(std::move(work));
}

void PosixInterruptSignal::finishThenEnd(std::vector<base::Future<void>> work) {
    if (work.empty()) endAsInterrupted();
    // The full count is set before any callback is attached, so a future that completes at once
    // cannot end the process while others are pending.
    auto remaining = std::make_shared<std::size_t>(work.size());
    for (const base::Future<void>& future : work) {
        future.onComplete([remaining](const base::Future<void>&) {
            if (--*remaining == 0) endAsInterrupted();
        });
    }
}

}  // namespace lumvale
