/*
 * Gives a view the size of the window its item is in. The item's windowChanged leads to
 * followWindow, which moves the resize connections to the new window and emits metricsChanged so
 * bindings read the size again.
 */
#include "app/widgets/responsive.h"

#include <QMetaEnum>
#include <QQuickWindow>

namespace lumvale {

QString deviceTypeText(DeviceType::Value type) {
    return QStringLiteral("DeviceType.") + QLatin1String(QMetaEnum::fromType<DeviceType::Value>().valueToKey(type));
}

ResponsiveData::ResponsiveData(QObject* item) : QObject(item), _item(qobject_cast<QQuickItem*>(item)) {
    if (!_item) return;
    connect(_item, &QQuickItem::windowChanged, this, &ResponsiveData::followWindow);
    // The signal reports later changes only, so a window the item already has is taken up here.
    followWindow(_item->window());
}

void ResponsiveData::followWindow(QQuickWindow* window) {
    if (_window) disconnect(_window, nullptr, this, nullptr);
    _window = window;
    if (_window) {
        connect(_window, &QWindow::widthChanged, this, &ResponsiveData::metricsChanged);
        connect(_window, &QWindow::heightChanged, this, &ResponsiveData::metricsChanged);
    }
    emit metricsChanged();
}

double ResponsiveData::width() const { return _window ? _window->width() : 0; }
double ResponsiveData::height() const { return _window ? _window->height() : 0; }

}  // namespace lumvale
