#pragma once
// Starts the P2P workers (the control worker of each round, the removal
// datagram sender) as threads with their own event loop and objects, and
// makes sure none outlives the application: a thread cannot be killed, so a
// "kill" asks its loop to quit and abandons it; it ends by itself, then its
// objects and the thread object are deleted. The owner's destruction quits
// every live worker and waits for it within a bound.
//
// Thread rule: spawn, kill and the owner's destruction on the owning (UI)
// thread. It does not guarantee that a worker stuck in a blocking call ends:
// workers use non-blocking I/O only.
#include "app/utils/logan/logan_mailbox.h"

#include <QPointer>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <string>

namespace lumvale {

// What a worker's entry may do with its own loop.
class P2PWorkerLoop {
public:
    virtual ~P2PWorkerLoop() = default;
    // Ends the worker's loop (from the worker's thread).
    virtual void quit() = 0;
};

// Runs on the worker's thread before its loop starts. The returned object is
// the worker's state: it lives until the loop ends and is destroyed on that
// thread. An error it throws goes to the error port.
using P2PWorkerEntry = std::function<std::shared_ptr<void>(P2PWorkerLoop& loop)>;

// The main side's hold on one worker.
class P2PWorkerHandle {
public:
    virtual ~P2PWorkerHandle() = default;
    // Asks the worker's loop to quit and lets the worker go; it ends by itself.
    virtual void kill() = 0;
};

class P2PWorkerThreads {
public:
    struct Spawn {
        std::string debugName;
        P2PWorkerEntry entry;
        // Once the worker has ended: a null message.
        std::shared_ptr<LoganMailbox> exitPort;
        // An uncaught error: [text, stack or null].
        std::shared_ptr<LoganMailbox> errorPort;
    };

    P2PWorkerThreads() = default;
    ~P2PWorkerThreads();
    P2PWorkerThreads(const P2PWorkerThreads&) = delete;
    P2PWorkerThreads& operator=(const P2PWorkerThreads&) = delete;

    // Throws P2PWorkerSpawnError when the thread cannot start.
    std::unique_ptr<P2PWorkerHandle> spawn(Spawn spawn);
    // Worker threads not yet ended and deleted.
    int liveCount() const;

private:
    class WorkerThread;
    std::vector<QPointer<QThread>> _threads;
};

}  // namespace lumvale
