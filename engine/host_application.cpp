/*
 * Delivers events directly without a guard; an installed guard must call the lambda for delivery.
 */
#include "engine/host_application.h"

namespace engine {

bool HostApplication::notify(QObject* receiver, QEvent* event) {
    if (!_guard) return QApplication::notify(receiver, event);
    return _guard([&] { return QApplication::notify(receiver, event); });
}

}  // namespace engine
