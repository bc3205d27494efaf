/*
 * Runs each worker on its own QThread: the entry builds the state, the event loop serves it, and
 * the state is destroyed on that same thread before the exit message goes out. The owner keeps
 * only guarded pointers, because a finished thread object deletes itself through the owning
 * thread's loop.
 */
#include "app/awg/p2p/p2p_worker_threads.h"

#include "app/awg/p2p/p2p_errors.h"
#include "app/awg/p2p/p2p_worker_error_diagnostic.h"

#include "base/async/dispatcher.h"

#include <QDeadlineTimer>

namespace lumvale {
namespace {

// How long the owner's teardown waits for the workers it quits.
constexpr int kTeardownWaitMs = 1000;

}  // namespace

// The loop interface is a private base, so outside code cannot obtain it; run() hands it to the
// entry.
class P2PWorkerThreads::WorkerThread final : public QThread, private P2PWorkerLoop {
public:
    explicit WorkerThread(Spawn spawn) : _spawn(std::move(spawn)) {
        setObjectName(QString::fromStdString(_spawn.debugName));
    }

    void quit() override { QThread::quit(); }

protected:
    void run() override {
        try {
            std::shared_ptr<void> state = _spawn.entry(*this);
            // Releases what the entry captured now, instead of holding it until the thread object
            // is deleted.
            _spawn.entry = nullptr;
            exec();
            state.reset();
            // Let the coroutines that the state's end released finish, so none is left suspended.
            base::drainPosted();
        } catch (...) {
            _spawn.errorPort->send({base::Json::array({p2pErrorText(std::current_exception()), nullptr}), nullptr});
        }
        // Sent after a normal end and after an error alike; in the second case it follows the
        // error message.
        _spawn.exitPort->send({base::Json(), nullptr});
    }

private:
    Spawn _spawn;
};

namespace {

class ThreadHandle final : public P2PWorkerHandle {
public:
    explicit ThreadHandle(QThread* thread) : _thread(thread) {}
    void kill() override {
        if (_thread) _thread->quit();
        _thread.clear();
    }

private:
    QPointer<QThread> _thread;
};

}  // namespace

std::unique_ptr<P2PWorkerHandle> P2PWorkerThreads::spawn(Spawn spawn) {
    // Forget threads that have ended meanwhile.
    std::erase_if(_threads, [](const QPointer<QThread>& t) { return t.isNull(); });
    auto* thread = new WorkerThread(std::move(spawn));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    // A very short worker may have finished already, which counts as started; only a thread in
    // neither state failed.
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread;
        throw P2PWorkerSpawnError("P2P worker thread did not start");
    }
    _threads.emplace_back(thread);
    return std::make_unique<ThreadHandle>(thread);
}

int P2PWorkerThreads::liveCount() const {
    int live = 0;
    for (const auto& t : _threads) live += t.isNull() ? 0 : 1;
    return live;
}

// Quits all threads before waiting for the first, so they wind down side by side. The bound
// applies to each wait, and a thread that misses it is not deleted, since destroying a running
// QThread aborts the program.
P2PWorkerThreads::~P2PWorkerThreads() {
    for (const auto& t : _threads) {
        if (t) t->quit();
    }
    for (const auto& t : _threads) {
        if (t && t->wait(QDeadlineTimer(kTeardownWaitMs))) delete t.data();
    }
}

}  // namespace lumvale
