#pragma once
// Windows' "Show animations in Windows" switch (SPI_GETCLIENTAREAANIMATION). Free of Qt.
#include <optional>

namespace lumvale {

// True when animations are on, false when the user turned them off; none when Windows
// does not answer.
std::optional<bool> readClientAreaAnimation();

}  // namespace lumvale
