#pragma once
// What one shown speed-test content holds, in the popup or on the page: the
// controller, a watch of the network session that closes the content once when the
// user is removed from the network, and the selected device's model for the
// transfer panel. Made when its host's route is pushed, it opens the test then
// (a recent remembered result, else a new run) and stops the test when it goes.
//
// Thread rule: UI thread only. It holds the controller weakly: the application may
// drop the controller first, and the content then only goes. Not guaranteed: that
// the content closes when its navigator refuses (it is the bottom route).
#include "app/pages/connection/speed_test/logic.h"
#include "app/widgets/app_navigator.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

class SpeedTestContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the speed test's popup and page")
    Q_PROPERTY(QObject* logic READ logicObject CONSTANT)
    // The selected network's device model; null without one.
    Q_PROPERTY(QVariant deviceModel READ deviceModel NOTIFY deviceModelChanged)

public:
    SpeedTestContentState(ConnectionSpeedTestLogic& logic, AppNavigator& navigator);
    ~SpeedTestContentState() override;
    SpeedTestContentState(const SpeedTestContentState&) = delete;
    SpeedTestContentState& operator=(const SpeedTestContentState&) = delete;

    QObject* logicObject() const { return _logic.data(); }
    QVariant deviceModel() const;
    bool removalHandled() const { return _removalHandled; }

    // Closes the route that shows this content, on a later turn, when it is still on
    // the stack and not its bottom.
    Q_INVOKABLE void close();

signals:
    void deviceModelChanged();

private:
    void _onNetworkStatusChanged();

    QPointer<ConnectionSpeedTestLogic> _logic;
    AppNavigator& _navigator;
    bool _removalHandled = false;
};

}  // namespace lumvale
