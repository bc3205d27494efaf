#pragma once
// SIGINT delivered to the UI loop: the signal handler only writes one byte to
// a pipe (async-signal-safe), a QSocketNotifier on the UI loop reads it and
// calls the listeners. When their work has completed, the default action of
// SIGINT is restored and the signal raised again, so the process ends exactly
// as an unhandled Ctrl+C ends it (its parent sees termination by SIGINT).
//
// Thread rule: create, listen and destroy on the UI thread. One instance at a
// time installs the handler (a signal handler has only process-wide state to
// reach); constructing a second while one lives throws std::logic_error. Not
// guaranteed: listeners added after the interrupt arrived are not called, and
// a second interrupt while the listeners work is ignored.
#include "app/awg/p2p/grpc/interrupt_signal.h"

#include <signal.h>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace lumvale {

class PosixInterruptSignal final : public InterruptSignal {
public:
    PosixInterruptSignal();
    // Restores the SIGINT action found before the first listen.
    ~PosixInterruptSignal() override;
    PosixInterruptSignal(const PosixInterruptSignal&) = delete;
    PosixInterruptSignal& operator=(const PosixInterruptSignal&) = delete;

    base::StreamSubscription listen(Listener listener) override;

private:
    struct Entry {
        std::shared_ptr<bool> active;
        Listener listener;
    };

    void install();
    void interrupted();
    static void finishThenEnd(std::vector<base::Future<void>> work);

    int _pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> _notifier;
    std::vector<Entry> _listeners;
    bool _installed = false;
    bool _interrupted = false;
    struct sigaction _previous {};
};

}  // namespace lumvale
