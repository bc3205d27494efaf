#pragma once
// The security page's controller. It keeps no state: its one entry opens the first
// step of the password change.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

class AppRouter;

// Thread rule: UI thread. Lives as long as its route.
class SecurityLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")

public:
    static constexpr const char* kRegistration = "SecurityLogic";

    explicit SecurityLogic(AppRouter& router) : _router(router) {}

    // Opens "/resetPasswordFirstPage" without arguments.
    Q_INVOKABLE void openResetPassword();

private:
    AppRouter& _router;
};

}  // namespace lumvale
