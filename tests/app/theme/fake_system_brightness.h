#pragma once
// A system brightness the test sets.
#include "app/theme/system_brightness.h"

namespace lumvale {

class FakeSystemBrightness : public SystemBrightness {
public:
    bool dark = false;
    bool isDark() const override { return dark; }
    void set(bool value) {
        dark = value;
        emit changed();
    }
};

}  // namespace lumvale
