#include "app/widgets/content_hit_mask.h"

namespace lumvale {
namespace {

// Whether `item` or one of its visible descendants draws something at `point` (in the
// item's own coordinates).
bool drawsAt(const QQuickItem& item, const QPointF& point) {
    if (!item.isVisible()) {
        return false;
    }
    if (item.flags().testFlag(QQuickItem::ItemHasContents) && item.contains(point)) {
        return true;
    }
    const auto children = item.childItems();
    for (const QQuickItem* child : children) {
        if (drawsAt(*child, item.mapToItem(child, point))) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ContentHitMask::setContent(QQuickItem* content) {
    if (_content == content) {
        return;
    }
    _content = content;
    emit contentChanged();
}

bool ContentHitMask::contains(const QPointF& point) const {
    return _content != nullptr && drawsAt(*_content, point);
}

}  // namespace lumvale
