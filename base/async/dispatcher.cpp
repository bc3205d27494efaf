#include "base/async/dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <deque>
#include <memory>
#include <mutex>

namespace base {
namespace {

// One per thread that posts; lives as long as the thread. The QObject is the
// receiver of the wake-up call so the run happens on the owning thread.
class Dispatcher {
public:
    Dispatcher() : _receiver(std::make_unique<QObject>()) {}

    void post(Task task) {
        _queue.push_back(std::move(task));
        if (_wakePending) return;
        _wakePending = true;
        QMetaObject::invokeMethod(
            _receiver.get(), [this] { runBatch(); }, Qt::QueuedConnection);
    }

    // Runs what was queued before this turn began; later posts wait for the
    // next turn, so the Qt loop stays responsive under a flood of tasks.
    void runBatch() {
        _wakePending = false;
        std::deque<Task> batch;
        batch.swap(_queue);
        while (!batch.empty()) {
            Task task = std::move(batch.front());
            batch.pop_front();
            task();
        }
    }

    void drain() {
        while (!_queue.empty()) {
            Task task = std::move(_queue.front());
            _queue.pop_front();
            task();
        }
    }

private:
    std::unique_ptr<QObject> _receiver;
    std::deque<Task> _queue;
    bool _wakePending = false;
};

Dispatcher& dispatcher() {
    thread_local Dispatcher d;
    return d;
}

}  // namespace

// Shared by the handles of one thread's loop. The receiver is deleted on its
// own thread when that thread's locals go, under the lock, so a post from
// elsewhere never reaches a deleted receiver.
struct LoopRef::Anchor {
    std::mutex mutex;
    QObject* receiver = new QObject;
};

namespace {

struct AnchorHolder {
    std::shared_ptr<LoopRef::Anchor> anchor = std::make_shared<LoopRef::Anchor>();
    ~AnchorHolder() {
        std::lock_guard lock(anchor->mutex);
        delete anchor->receiver;
        anchor->receiver = nullptr;
    }
};

const std::shared_ptr<LoopRef::Anchor>& anchor() {
    thread_local AnchorHolder holder;
    return holder.anchor;
}

}  // namespace

bool LoopRef::post(Task task) const {
    std::lock_guard lock(_anchor->mutex);
    if (_anchor->receiver == nullptr) return false;
    return QMetaObject::invokeMethod(
        _anchor->receiver, [task = std::move(task)]() mutable { base::post(std::move(task)); },
        Qt::QueuedConnection);
}

bool LoopRef::isCurrent() const { return anchor() == _anchor; }

LoopRef currentLoop() { return LoopRef(anchor()); }

void post(Task task) { dispatcher().post(std::move(task)); }

void drainPosted() { dispatcher().drain(); }

}  // namespace base
