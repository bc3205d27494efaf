#include "app/widgets/theme/ox_alert_dialog.h"

#include "base/async/combinators.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace lumvale {

namespace {

constexpr QRgb kConfirmColor = 0xFF5271EC;

bool isGone(const std::optional<QPointer<QQuickItem>>& context) {
    return context && (context->isNull() || !(*context)->window());
}

// Takes the keyboard from whatever holds it the way a window that loses it does: the
// outermost focused item gives up its focus, and every focus scope inside keeps the item
// it had focused, so the route under the alert gets its control back once the alert is
// gone. Clearing the focused item itself would leave its route with nothing to give back.
void takeKeyboardAway() {
    auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    if (!window) return;
    QQuickItem* outermost = nullptr;
    for (QQuickItem* item = window->activeFocusItem(); item && item != window->contentItem(); item = item->parentItem()) {
        if (item->hasFocus()) outermost = item;
    }
    if (outermost) outermost->setFocus(false);
}

}  // namespace

AlertDialogModel::AlertDialogModel(AppNavigator& navigator, AlertOptions options, bool notice)
    : _navigator(navigator), _options(std::move(options)), _notice(notice) {}

bool AlertDialogModel::hasBody() const {
    if (_notice) return !contentText().trimmed().isEmpty();
    return _options.contentSpan.has_value() || !contentText().isEmpty();
}

QColor AlertDialogModel::confirmColor() const {
    return _options.confirmButtonBackgroundColor.value_or(QColor::fromRgba(kConfirmColor));
}

void AlertDialogModel::close(const QVariant& result, const std::function<void()>& then) {
    if (_closing) return;
    _closing = true;
    closeRouteLater(_navigator, this, result, then);
}

base::Future<QVariant> OxAlertDialog::open(AlertOptions options, bool notice) {
    NewRoute route{.name = QStringLiteral("OxAlertDialog"),
                   .view = QStringLiteral("OxAlertDialog"),
                   .kind = RouteKind::dialog,
                   .barrierColor = QColor::fromRgba(kBarrierColor),
                   .barrierDismissible = false,
                   .backAllowed = false};
    route.controller = std::make_unique<AlertDialogModel>(_navigator, std::move(options), notice);
    return _navigator.push(std::move(route));
}

base::Future<QVariant> OxAlertDialog::show(AlertOptions options) { return open(std::move(options), false); }

base::Future<void> OxAlertDialog::showReplacing(QString confirmText, QString contentText, std::function<void()> onConfirm,
                                                QString title, QString cancelText,
                                                std::optional<QColor> confirmButtonBackgroundColor,
                                                std::function<void()> onCancel, bool showCancel,
                                                std::optional<QPointer<QQuickItem>> context) {
    if (_showing && _navigator.canPop()) {
        _navigator.pop();
        co_await base::delay(kReplaceWait, _clock);
    }
    _showing = true;
    const int generation = ++_generation;
    if (isGone(context)) {
        _showing = false;
        co_return;
    }
    // A field being edited beneath would keep its keyboard focus over the alert. Only for
    // an alert that shows: nothing would give the keyboard back after one that does not.
    takeKeyboardAway();
    AlertOptions options{.confirmText = std::move(confirmText),
                         .showCancel = showCancel,
                         .title = std::move(title),
                         .cancelText = std::move(cancelText),
                         .confirmButtonBackgroundColor = confirmButtonBackgroundColor,
                         .contentText = std::move(contentText)};
    options.onConfirm = [this, generation, onConfirm = std::move(onConfirm)] {
        if (generation == _generation) _showing = false;
        if (onConfirm) onConfirm();
    };
    options.onCancel = [this, generation, onCancel = std::move(onCancel)] {
        if (generation == _generation) _showing = false;
        if (onCancel) onCancel();
    };
    const base::Future<QVariant> closed = show(std::move(options));
    co_await closed;
    // A later alert that replaced this one owns the flag now.
    if (generation == _generation) _showing = false;
}

void OxAlertDialog::dismiss() {
    if (!_showing) return;
    if (_navigator.canPop()) _navigator.pop();
    _showing = false;
}

base::Future<QVariant> OxTipDialog::show(const QString& content, std::function<void()> onConfirm) {
    return _alerts.open(AlertOptions{.confirmText = QStringLiteral("base_ok"),
                                     .title = QStringLiteral("Notice"),
                                     .contentText = content,
                                     .onConfirm = std::move(onConfirm)},
                        true);
}

base::Future<void> OxTipDialog::show(std::string message, std::function<void()> onConfirm) {
    const base::Future<QVariant> closed = show(QString::fromStdString(message), std::move(onConfirm));
    co_await closed;
}

}  // namespace lumvale
