#pragma once
// Hands work from gRPC's threads to the UI loop, in the order posted. Posting
// after close() drops the work, so a thread that outlives the receiver never
// reaches it. Create and close on the UI thread; post from any thread.
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace lumvale {

class UiLoopPoster {
public:
    UiLoopPoster() : _receiver(std::make_unique<QObject>()) {}

    void post(std::function<void()> work) { (void)postOrKeep(work); }

    // Like post, but leaves `work` (and what it holds) with the caller when the
    // poster is closed, so that nothing of it is destroyed on the calling thread.
    bool postOrKeep(std::function<void()>& work) {
        std::lock_guard lock(_mutex);
        if (!_receiver) return false;
        QMetaObject::invokeMethod(_receiver.get(), std::move(work), Qt::QueuedConnection);
        return true;
    }

    // Work posted before and not yet run is dropped with the receiver.
    void close() {
        std::unique_ptr<QObject> receiver;
        {
            std::lock_guard lock(_mutex);
            receiver = std::move(_receiver);
        }
    }

private:
    std::mutex _mutex;
    std::unique_ptr<QObject> _receiver;
};

}  // namespace lumvale
