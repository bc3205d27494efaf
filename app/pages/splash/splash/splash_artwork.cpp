/*
 * Fits the title and logo card into the given space: first the gap, then the logo size, then its
 * top, each worked out from the values before it.
 */
#include "app/pages/splash/splash/splash_artwork.h"

#include <algorithm>

namespace lumvale {

SplashArtworkLayout splashArtworkLayout(const SplashArtworkInput& in) {
    const double h = 50 * in.textScale;
    const double gap = std::max(in.bottom + 16, std::min(102.0, 0.2 * in.height));
    // Floored at 0 because a small window makes the other terms negative. At 400 by 400 with no
    // insets and scale 1, the gap is 80, the size 180 and the top 66.
    const double size = std::max(0.0, std::min({180.0, in.width - in.left - in.right - 48, in.height - gap - h - in.top - 40}));
    const double top = std::max(in.top + 16, std::min(120.0, in.height - gap - h - size - 24));
    return SplashArtworkLayout{.titleLineHeight = h, .bottomGap = gap, .logoSize = size, .logoTop = top};
}

}  // namespace lumvale
