/*
 * Raises Qt's accessibility alert for an item, then emits `announced`; a null item does neither.
 */
#include "app/widgets/accessible_alert.h"

#include <QAccessible>
#include <QAccessibleEvent>

namespace lumvale {

void AccessibleAlert::announce(QQuickItem* item) {
    if (!item) return;
    QAccessibleEvent event(item, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    emit announced(item);
}

}  // namespace lumvale
