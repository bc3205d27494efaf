#pragma once
// The system's brightness on Windows: the user's app mode.
#include "app/theme/system_brightness.h"

namespace lumvale {

// Thread rule: UI thread. Reads the app mode at each question, so a theme built later
// follows a change made in the settings meanwhile; it does not announce such a change.
// No Q_OBJECT: it adds nothing to the base's meta-object, and the Linux build's moc would
// otherwise want this file's Windows-only definitions.
class WindowsSystemBrightness : public SystemBrightness {
public:
    using SystemBrightness::SystemBrightness;
    bool isDark() const override;
};

}  // namespace lumvale
