#pragma once
// The application's alert and notice dialogs, opened as dialog routes on the navigator.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/app_navigator.h"
#include "base/async/clock.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace lumvale {

// What one alert shows and does. Labels are translation keys (a text that is no key
// shows as it is); title and body show unchanged.
struct AlertOptions {
    QString confirmText;
    bool showCancel = false;
    QString title;
    QVariant cancelPopValue;
    QString cancelText = QStringLiteral("base_cancel");
    std::optional<QColor> confirmButtonBackgroundColor;
    QVariant confirmPopValue;
    // Rich text; takes precedence over `contentText`.
    std::optional<QString> contentSpan;
    std::optional<QString> contentText;
    Qt::AlignmentFlag contentTextAlign = Qt::AlignHCenter;
    std::function<void()> onCancel;
    std::function<void()> onConfirm;
    // A tapped link of `contentSpan`, given its address; the alert stays open.
    std::function<void(const QString& link)> onLinkActivated;
};

// The controller of an alert's route, which its view draws; a button closes the route
// on the next turn and then runs its callback, so a failing callback leaves no dialog.
// Thread rule: UI thread.
class AlertDialogModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString contentText READ contentText CONSTANT)
    Q_PROPERTY(QString contentSpan READ contentSpan CONSTANT)
    Q_PROPERTY(bool hasBody READ hasBody CONSTANT)
    Q_PROPERTY(bool richBody READ richBody CONSTANT)
    Q_PROPERTY(int contentTextAlign READ contentTextAlign CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(bool showCancel READ showCancel CONSTANT)
    Q_PROPERTY(QColor confirmColor READ confirmColor CONSTANT)
    // The notice dialog's look: a 44-high OK button in a 48-high row, medium label, clipped body.
    Q_PROPERTY(bool notice READ notice CONSTANT)

public:
    AlertDialogModel(AppNavigator& navigator, AlertOptions options, bool notice);

    QString title() const { return _options.title; }
    QString contentText() const { return _options.contentText.value_or(QString()); }
    QString contentSpan() const { return _options.contentSpan.value_or(QString()); }
    bool hasBody() const;
    bool richBody() const { return _options.contentSpan.has_value(); }
    int contentTextAlign() const { return _options.contentTextAlign; }
    QString cancelText() const { return _options.cancelText; }
    QString confirmText() const { return _options.confirmText; }
    bool showCancel() const { return _options.showCancel && !_notice; }
    QColor confirmColor() const;
    bool notice() const { return _notice; }

    Q_INVOKABLE void confirm() { close(_options.confirmPopValue, _options.onConfirm); }
    Q_INVOKABLE void cancel() { close(_options.cancelPopValue, _options.onCancel); }
    Q_INVOKABLE void activateLink(const QString& link) const {
        if (!_closing && _options.onLinkActivated) _options.onLinkActivated(link);
    }

private:
    void close(const QVariant& result, const std::function<void()>& then);

    AppNavigator& _navigator;
    AlertOptions _options;
    bool _notice;
    bool _closing = false;
};

// Opens alerts; `showReplacing` keeps at most one replacing alert on screen, with its
// showing flag. Thread rule: UI thread. Not guaranteed: `dismiss` closes whatever route
// is on top when the flag is set, as callers rely on.
class OxAlertDialog {
public:
    static constexpr base::Duration kReplaceWait{50};
    // The barrier behind the alert and notice dialogs.
    static constexpr QRgb kBarrierColor = 0x8A000000;

    OxAlertDialog(AppNavigator& navigator, base::Clock& clock) : _navigator(navigator), _clock(clock) {}

    // Completes with `confirmPopValue` on confirm, `cancelPopValue` on cancel, else null.
    base::Future<QVariant> show(AlertOptions options);
    // `context`: the view the alert is shown for; when given and gone by the time the
    // alert would open, nothing is shown. Completes when the alert has closed.
    base::Future<void> showReplacing(QString confirmText, QString contentText, std::function<void()> onConfirm,
                                     QString title, QString cancelText = QStringLiteral("base_cancel"),
                                     std::optional<QColor> confirmButtonBackgroundColor = std::nullopt,
                                     std::function<void()> onCancel = {}, bool showCancel = false,
                                     std::optional<QPointer<QQuickItem>> context = std::nullopt);
    // Closes the replacing alert if one is on screen.
    void dismiss();
    bool showing() const { return _showing; }

    // The notice dialog's route, for OxTipDialog.
    base::Future<QVariant> open(AlertOptions options, bool notice);

private:
    AppNavigator& _navigator;
    base::Clock& _clock;
    bool _showing = false;
    int _generation = 0;
};

// The notice dialog: "Notice" over `content` (left out when blank) and one OK button.
// It is the services' notice-dialog port. Thread rule: UI thread.
class OxTipDialog : public TipDialogPort {
public:
    explicit OxTipDialog(OxAlertDialog& alerts) : _alerts(alerts) {}

    // Completes with null when the dialog has closed.
    base::Future<QVariant> show(const QString& content, std::function<void()> onConfirm);
    base::Future<void> show(std::string message, std::function<void()> onConfirm) override;

private:
    OxAlertDialog& _alerts;
};

}  // namespace lumvale
