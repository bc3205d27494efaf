/*
 * Computes how much of a proposed scroll move is refused. Rules form a chain: each override
 * settles the moves it cares about and hands the rest to parentDecides, which asks the next rule
 * or returns 0 at the end of the chain.
 */
#include "app/widgets/refresh_scroll_physics.h"

#include <algorithm>
#include <cmath>

namespace lumvale {

void RefreshScrollPhysics::setParentPhysics(RefreshScrollPhysics* parent) {
    // A rule that was its own parent would make parentDecides recurse without end.
    if (parent == _parent || parent == this) return;
    _parent = parent;
    emit parentPhysicsChanged();
}

double RefreshScrollPhysics::applyBoundaryConditions(double pixels, double minimum, double value) const {
    return parentDecides(pixels, minimum, value);
}

double RefreshScrollPhysics::parentDecides(double pixels, double minimum, double value) const {
    return _parent ? _parent->applyBoundaryConditions(pixels, minimum, value) : 0;
}

void RefreshHeaderPhysics::setMaxOverOffset(double offset) {
    if (offset == _maxOverOffset) return;
    _maxOverOffset = offset;
    emit maxOverOffsetChanged();
}

double RefreshHeaderPhysics::applyBoundaryConditions(double pixels, double minimum, double value) const {
    if (std::isfinite(_maxOverOffset)) {
        // With minimum 0 and offset 80 the limit is -80: moving from -50 to -100 returns -20 and
        // stops at -80, while from -90 it returns -10 and stays at -90.
        const double limit = minimum - std::max(_maxOverOffset, 0.0);
        // Content already past the limit may not go further; otherwise it stops there.
        if (value < limit && value < pixels) return value - std::min(pixels, limit);
    }
    return parentDecides(pixels, minimum, value);
}

void TopStartRefreshPhysics::setAllowHeaderOverscroll(const QJSValue& predicate) {
    _allow = predicate;
    emit allowHeaderOverscrollChanged();
}

bool TopStartRefreshPhysics::allowed() const {
    if (!_allow.isCallable()) return true;
    const QJSValue answer = _allow.call();
    return answer.isError() || answer.toBool();
}

double TopStartRefreshPhysics::applyBoundaryConditions(double pixels, double minimum, double value) const {
    if (allowed() || value >= minimum) return parentDecides(pixels, minimum, value);
    // With minimum 0, moving from 10 to -5 returns -5, so the content stops at 0.
    if (pixels >= minimum) return value - minimum;
    return value >= pixels ? 0 : value - pixels;
}

}  // namespace lumvale
