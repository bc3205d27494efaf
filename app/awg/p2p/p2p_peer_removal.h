#pragma once
// Tells the peer that this client leaves: runs the removal datagram sender
// for one target in a short-lived worker and waits at most 1 s for its
// report. Starting a worker thread returns at once or fails, so the start
// has no wait of its own.
//
// Thread rule: the UI thread's loop. A worker that overstays the limit is
// told to quit and abandoned, not joined; its reply port is closed first, so
// it touches nothing of the caller. The clock must outlive the worker.
#include "app/awg/p2p/p2p_worker_threads.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace lumvale {

class P2PPeerRemovalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class P2PPeerRemoval {
public:
    static constexpr int kPort = 59491;
    static constexpr base::Duration kResultLimit{1000};

    // Completes once the sender reported success. Fails with base::TimeoutException
    // without a report within the limit, and with P2PPeerRemovalError when the
    // sender reported a failure or the worker failed.
    static base::Future<void> notify(std::string target, P2PWorkerThreads& threads, base::Clock& clock,
                                     std::function<void(const std::string&)> log);
};

}  // namespace lumvale
