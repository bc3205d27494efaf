#pragma once
// Sets a screen controller's busy flag for one operation and clears it when the operation
// ends, on every path (an error included), telling the controller's observers both times.
#include <QPointer>

namespace lumvale {

// Thread rule: the controller's thread; made on the stack (or a coroutine's frame) of the
// operation. Once the controller is gone it touches nothing. Not guaranteed: that no other
// operation clears the flag meanwhile.
template <class Controller>
class BusyFlagGuard {
public:
    BusyFlagGuard(Controller& controller, bool Controller::*flag, void (Controller::*changed)())
        : _controller(&controller), _flag(flag), _changed(changed) {
        controller.*_flag = true;
        (controller.*_changed)();
    }
    ~BusyFlagGuard() {
        if (!_controller) return;
        Controller& controller = *_controller;
        controller.*_flag = false;
        (controller.*_changed)();
    }
    BusyFlagGuard(const BusyFlagGuard&) = delete;
    BusyFlagGuard& operator=(const BusyFlagGuard&) = delete;

private:
    QPointer<Controller> _controller;
    bool Controller::*_flag;
    void (Controller::*_changed)();
};

}  // namespace lumvale
