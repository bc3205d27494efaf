#pragma once
// A lifecycle source the test moves: whether the window is shown and the application active.
#include "app/widgets/app_lifecycle.h"

namespace lumvale {

class FakeLifecycleSource : public LifecycleSource {
public:
    bool active() const override { return _active; }
    bool windowShown() const override { return _shown; }
    void set(bool shown, bool active) {
        _shown = shown;
        _active = active;
        emit changed();
    }

private:
    bool _shown = true;
    bool _active = true;
};

}  // namespace lumvale
