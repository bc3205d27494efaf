/*
 * Turns scroll offsets into a progress capped at 1, and that into a shadow alpha.
 */
#include "ox_uikit/app_bar_scroll.h"

#include <algorithm>
#include <cmath>

namespace lumvale {
namespace {
constexpr double kFullShadowOffset = 50;
constexpr int kMaxShadowAlpha = 60;
}  // namespace

int AppBarScroll::shadowAlpha() const {
    if (!_scrolled) return 0;
    return int(std::floor(kMaxShadowAlpha * std::max(_progress, 0.0)));
}

void AppBarScroll::scrolledTo(double offset) {
    _scrolled = true;
    // At progress 0.9 an offset of 80 changes nothing; at 0.5 it gives 1.
    if (offset < kFullShadowOffset || _progress < 0.8) _progress = std::min(offset / kFullShadowOffset, 1.0);
    emit changed();
}

void AppBarScroll::followed(double offset, bool attached) {
    // Unlike scrolledTo, this replaces even a progress past 0.8.
    _progress = attached ? std::min(offset / kFullShadowOffset, 1.0) : 0;
    emit changed();
}

}  // namespace lumvale
