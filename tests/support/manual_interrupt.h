#pragma once
// The process interrupt as a test fires it: nothing reaches the server unless
// the test calls fire(), so a test that never fires it stands for a process
// that is never interrupted.
#include "app/awg/p2p/grpc/interrupt_signal.h"

#include <memory>
#include <utility>

namespace test {

class ManualInterrupt final : public lumvale::InterruptSignal {
public:
    base::StreamSubscription listen(Listener listener) override {
        _active = std::make_shared<bool>(true);
        _listener = std::move(listener);
        return base::StreamSubscription(_active);
    }
    bool listening() const { return _active && *_active; }
    base::Future<void> fire() { return _listener(); }

private:
    std::shared_ptr<bool> _active;
    Listener _listener;
};

}  // namespace test
