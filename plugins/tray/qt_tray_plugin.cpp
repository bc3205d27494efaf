/*
 * Keeps one tray icon and a separately held menu, and passes clicks on either to whichever
 * listener is set at that moment. setIcon has to succeed first, since the tooltip and the menu are
 * refused while there is no icon; destroy returns to that state.
 */
#include "plugins/tray/qt_tray_plugin.h"

#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace lumvale {

namespace {

base::Future<void> done() { co_return; }

template <class T>
base::Future<T> failed(const std::string& message) {
    return base::Future<T>::error(std::make_exception_ptr(std::runtime_error(message)));
}

}  // namespace

QtTrayPlugin::QtTrayPlugin() = default;

QtTrayPlugin::~QtTrayPlugin() = default;

base::Future<void> QtTrayPlugin::setIcon(std::string path) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return failed<void>("the system has no tray");
    const QString file = QString::fromStdString(path);
    const QIcon icon(file);
    // The file is checked as well because a QIcon built from a missing path need not be null.
    if (!QFileInfo(file).isFile() || icon.isNull()) return failed<void>("the tray icon is no image: " + path);
    // Created once, so a later call only swaps the image and does not connect the handler twice.
    if (!_icon) {
        _icon = std::make_unique<QSystemTrayIcon>();
        connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (!_listener) return;
            if (reason == QSystemTrayIcon::Trigger) _listener->onTrayIconMouseDown();
            if (reason == QSystemTrayIcon::Context) _listener->onTrayIconRightMouseDown();
        });
    }
    _icon->setIcon(icon);
    _icon->show();
    return done();
}

base::Future<void> QtTrayPlugin::setToolTip(std::string text) {
    if (!_icon) return failed<void>("the tray has no icon");
    _icon->setToolTip(QString::fromStdString(text));
    return done();
}

base::Future<std::vector<int>> QtTrayPlugin::setContextMenu(std::vector<MenuItem> items) {
    if (!_icon) return failed<std::vector<int>>("the tray has no icon");
    auto menu = std::make_unique<QMenu>();
    std::vector<int> ids;
    for (const MenuItem& item : items) {
        // Separators take an id too, so the ids match the items by position. Ids are not reused: a
        // first menu of three gets 1 to 3, the next starts at 4.
        const int id = _nextId++;
        ids.push_back(id);
        QAction* action = item.separator ? menu->addSeparator() : menu->addAction(QString::fromStdString(item.label));
        action->setEnabled(item.enabled && !item.separator);
        connect(action, &QAction::triggered, this, [this, id] {
            if (_listener) _listener->onTrayMenuItemClick(id);
        });
    }
    // Replaces the former menu, deleting it with its actions, only once the new one is complete.
    _menu = std::move(menu);
    return base::Future<std::vector<int>>::value(std::move(ids));
}

void QtTrayPlugin::popUpContextMenu() {
    // popup returns at once, where exec would run a nested event loop.
    if (_menu) _menu->popup(QCursor::pos());
}

base::Future<void> QtTrayPlugin::destroy() {
    if (_icon) _icon->hide();
    _icon.reset();
    _menu.reset();
    return done();
}

}  // namespace lumvale
