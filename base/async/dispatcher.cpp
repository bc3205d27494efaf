#include "base/async/dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <deque>
#include <memory>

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

void post(Task task) { dispatcher().post(std::move(task)); }

void drainPosted() { dispatcher().drain(); }

}  // namespace base
