#pragma once
// Short notifications at the top of the window and the one modal loading overlay.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/app_navigator.h"
#include "base/async/clock.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

class TranslationLibrary;

namespace AppToastType {
Q_NAMESPACE
QML_NAMED_ELEMENT(AppToastType)

// The order decides the icon. QML reads the upper-case keys.
enum Value { success, failure, warning, Success = success, Failure = failure, Warning = warning };
Q_ENUM_NS(Value)

}  // namespace AppToastType

// The state the toast layer draws: at most one notification and the loading overlay.
// A notification slides in (200 ms), stays 3 s and slides out (200 ms), all on the
// clock; a newer one replaces it at once. The loading overlay stays until `close` or a
// change of route (it is the layer's navigator observer); the loading flag outlives a
// route change, so `showLoading` does nothing until `close`.
//
// Thread rule: UI thread. Not guaranteed: the layer being installed; without it the
// state changes and nothing is drawn.
class AppToast : public QObject, public AppToastPort, public RouteObserver {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY notificationChanged)
    Q_PROPERTY(lumvale::AppToastType::Value type READ type NOTIFY notificationChanged)
    // Counts notifications, so the layer restarts its slide for a replacing one.
    Q_PROPERTY(int notificationId READ notificationId NOTIFY notificationChanged)
    Q_PROPERTY(lumvale::AppToast::Phase phase READ phase NOTIFY notificationChanged)
    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY loadingChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    // QML reads the upper-case keys.
    enum Phase { hidden, entering, shown, leaving, Hidden = hidden, Entering = entering, Shown = shown, Leaving = leaving };
    Q_ENUM(Phase)

    static constexpr base::Duration kSlideTime{200};
    static constexpr base::Duration kStayTime{3000};

    AppToast(base::Clock& clock, const TranslationLibrary& texts, QObject* parent = nullptr);

    // Shows `message` as normalised; none (nothing shown) when that is empty, else the
    // notification's id, which `closeNotification` takes.
    std::optional<int> show(const QString& message, AppToastType::Value type);
    Q_INVOKABLE void showFailure(const QString& message) { show(message, AppToastType::failure); }
    // A blank message reads "Operation successful" in the current language.
    Q_INVOKABLE void showSuccess(const QString& message);
    Q_INVOKABLE void showWarning(const QString& message) { show(message, AppToastType::warning); }
    Q_INVOKABLE void showCusomMsg(const QString& message) { show(message, AppToastType::success); }
    // Slides the notification `id` out early, if it is still the one on screen.
    Q_INVOKABLE void closeNotification(int id);
    // The width of `text` in one line at size 16, regular weight, in the application's font.
    Q_INVOKABLE static double measureTextWidth(const QString& text);

    // AppToastPort
    Q_INVOKABLE void showLoading() override;
    // Clears the loading flag and removes the loading overlay; a notification stays.
    Q_INVOKABLE void close() override;
    void showFailure(const std::string& text) override { showFailure(QString::fromStdString(text)); }
    void showSuccess(const std::string& text) override { showSuccess(QString::fromStdString(text)); }

    // RouteObserver: any change of route removes the overlay and keeps the flag.
    void didPush(const Route&, const Route*) override { removeOverlay(); }
    void didPop(const Route&, const Route*) override { removeOverlay(); }
    void didReplace(const Route&, const Route&) override { removeOverlay(); }
    void didRemove(const Route&, const Route*) override { removeOverlay(); }

    QString message() const { return _message; }
    AppToastType::Value type() const { return _type; }
    int notificationId() const { return _id; }
    Phase phase() const { return _phase; }
    bool loadingShown() const { return _overlayShown; }
    bool isLoading() const { return _loading; }

signals:
    void notificationChanged();
    void loadingChanged();

private:
    void enter(Phase phase, base::Duration lasting);
    void removeOverlay();

    base::Clock& _clock;
    const TranslationLibrary& _texts;
    QString _message;
    AppToastType::Value _type = AppToastType::success;
    int _id = 0;
    Phase _phase = hidden;
    base::Timer _phaseTimer;
    bool _loading = false;
    bool _overlayShown = false;
};

struct AppToastQml {
    Q_GADGET
    QML_FOREIGN(lumvale::AppToast)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AppToast)

public:
    static AppToast* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<AppToast>(engine); }
};

}  // namespace lumvale
