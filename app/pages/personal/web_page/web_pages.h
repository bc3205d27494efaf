#pragma once
// Web content in the user's default browser: the opener that callers use when they only
// want an address opened, and the state of the "/webPage" page, which opens its address
// and closes itself, or stays and tells why it could not.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/personal/web_page/url_launcher.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

class AppNavigator;

// Launches `address`; false when the launcher reports failure or throws an exception,
// which is logged with its type ("WebPage: browserLaunchFailed type=", tag "App"). An
// error that is not an exception passes on.
base::Future<bool> launchWebPage(UrlLauncher& launcher, QUrl address);

// Opens addresses for callers that wait for nothing but the launch.
// Thread rule: UI thread. Not guaranteed: a launch still running when the opener goes
// ends without a toast.
class WebPages {
public:
    WebPages(UrlLauncher& launcher, AppToastPort& toasts, const TranslationPort& texts)
        : _launcher(launcher), _toasts(toasts), _texts(texts) {}

    // An invalid address shows the failure toast "web_page_invalid_address"; a launch that
    // fails shows "oauth_launch_browser_failed". The title is not used on the desktop.
    base::Future<void> open(QString title, QString url);

private:
    UrlLauncher& _launcher;
    AppToastPort& _toasts;
    const TranslationPort& _texts;
    base::Lifetime _lifetime;
};

// The state of one "/webPage" route: its address, the error it shows, and whether a
// launch runs. `openInBrowser` (the view calls it after its first frame, and from the
// retry button) closes the route after a successful launch when it is still on top.
// Thread rule: UI thread; lives as long as its route. Not guaranteed: the browser
// showing the page after a successful launch.
class WebPagesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool hasAddress READ hasAddress CONSTANT)
    // The translation key of the error shown; empty while the page opens its address.
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(bool isOpening READ isOpening NOTIFY changed)

public:
    static constexpr const char* kInvalidAddress = "web_page_invalid_address";
    static constexpr const char* kLaunchFailed = "oauth_launch_browser_failed";

    WebPagesState(UrlLauncher& launcher, AppNavigator& navigator, const QString& url);

    bool hasAddress() const { return _uri.has_value(); }
    QString errorKey() const { return _errorKey; }
    bool isOpening() const { return _isOpening; }

    Q_INVOKABLE void openInBrowser();

signals:
    void changed();

private:
    base::Future<void> _openInBrowser();

    UrlLauncher& _launcher;
    AppNavigator& _navigator;
    std::optional<QUrl> _uri;
    QString _errorKey;
    bool _isOpening = false;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
