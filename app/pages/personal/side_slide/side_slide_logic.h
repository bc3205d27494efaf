#pragma once
// The side drawer's controller: who is signed in, the number of bound devices, the
// About badge, and where each card leads.
#include "app/pages/personal/side_slide/side_slide_registry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>

namespace lumvale {

class AppRouter;

// Thread rule: UI thread only. It lives as long as its route (or the panel that made
// it). Its page tells it when it shows and goes: the first showing registers it and
// loads, a later one refreshes. The 360 ms loads after the first showing run even when
// the controller is gone by then: their stored total and user still change, the gone
// controller is not touched. Not guaranteed: a reply for a signed-out user still shows.
class SideSlideLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool isShowAboutRed READ isShowAboutRed NOTIFY isShowAboutRedChanged)
    Q_PROPERTY(qint64 devicesTotal READ devicesTotal NOTIFY devicesTotalChanged)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY userChanged)
    // The user's display name and e-mail address, to be drawn as plain text.
    Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
    Q_PROPERTY(QString email READ email NOTIFY userChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY userChanged)

public:
    SideSlideLogic(SideSlideRegistry& registry, AppRouter& router, QObject* parent = nullptr);
    ~SideSlideLogic() override;

    bool isShowAboutRed() const { return _isShowAboutRed; }
    std::int64_t devicesTotal() const { return _devicesTotal; }
    bool loggedIn() const;
    QString displayName() const;
    QString email() const;
    QString avatarLetter() const { return getFirstLetterUpperCase(displayName()); }

    // The page shows: the first showing registers this controller and runs `onInit`;
    // showing it again while it is registered runs `scheduleDrawerOpenRefresh`.
    Q_INVOKABLE void pageShown();
    // The page goes: the controller is no longer registered.
    Q_INVOKABLE void pageHidden();

    void onInit();
    base::Future<void> refreshAboutNotification();
    void restoreCachedDevicesTotal();
    void restoreCachedUserProfile();
    base::Future<void> getUserInfo();
    base::Future<void> getDeviecesTotal();
    void applyDevicesTotal(std::int64_t total);
    void clearDevicesTotalCache();
    // Refresh when this controller is shown again; `mounted` tells whether its page still shows.
    void scheduleDrawerOpenRefresh(std::function<bool()> mounted);

    // The "My Devices" card and "Sign In".
    Q_INVOKABLE void handleDeviceClick(bool signedIn);
    base::Future<void> deviceClick(bool signedIn);
    Q_INVOKABLE void openAccountsPage();
    Q_INVOKABLE void handleAdvancedSettingsTap();
    Q_INVOKABLE void handleAboutTap();

    // The first character in upper case; "" for "".
    static QString getFirstLetterUpperCase(const QString& text);

signals:
    void isShowAboutRedChanged();
    void devicesTotalChanged();
    void userChanged();

private:
    // Runs with the controller possibly gone: they touch it only through `self`.
    static base::Future<void> fetchUserInfo(QPointer<SideSlideLogic> self, SideSlideRegistry& registry);
    static base::Future<void> fetchDevicesTotal(QPointer<SideSlideLogic> self, SideSlideRegistry& registry);
    void setDevicesTotal(std::int64_t total);
    void _openDeviceTarget();

    SideSlideRegistry& _registry;
    AppRouter& _router;
    bool _isShowAboutRed = false;
    std::int64_t _devicesTotal = 0;
    bool _initialised = false;
    // Counts the page's showings; a refresh scheduled in one showing checks it is still that one.
    int _showing = 0;
    bool _pageShown = false;
};

}  // namespace lumvale
