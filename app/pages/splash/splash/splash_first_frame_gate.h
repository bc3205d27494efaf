#pragma once
// Holds back the first frame until the splash artwork is ready, where the platform
// needs that. The desktop shows its window after the first frame anyway, so here the
// gate holds nothing back and releasing it does nothing.
#include <functional>

namespace lumvale {

// Thread rule: UI thread. One per application.
class SplashFirstFrameGate {
public:
    // Whether this platform holds the first frame back: never on the desktop.
    explicit SplashFirstFrameGate(std::function<bool()> holdsFirstFrame = [] { return false; })
        : _holdsFirstFrame(std::move(holdsFirstFrame)) {}

    bool holding() const { return _holdsFirstFrame() && !_released; }
    // Lets the first frame through; later calls, and calls where nothing is held, do nothing.
    void release() {
        if (_holdsFirstFrame()) _released = true;
    }

private:
    std::function<bool()> _holdsFirstFrame;
    bool _released = false;
};

}  // namespace lumvale
