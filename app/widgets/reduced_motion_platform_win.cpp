#include "app/widgets/reduced_motion.h"

#include "app/widgets/win32/client_area_animation.h"

namespace lumvale {

namespace {

// Asked each time: the user may change the switch while the application runs.
class WindowsReducedMotion final : public ReducedMotion {
public:
    bool animationsDisabled() const override { return readClientAreaAnimation() == false; }
};

}  // namespace

std::unique_ptr<ReducedMotion> makeReducedMotion() { return std::make_unique<WindowsReducedMotion>(); }

}  // namespace lumvale
