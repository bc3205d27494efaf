/*
 * Supplies the look of the welcome button and, when it is pressed, queues a jump to the hub that
 * clears the route stack.
 */
#include "app/pages/splash/welcome_first/welcome_first_logic.h"

#include "app/pages/connection/hub/enums.h"
#include "app/routes/app_router.h"

#include <QMetaObject>
#include <QVariantMap>

namespace lumvale {

QVariant WelcomeFirstLogic::readyButtonStyle() const {
    UIButtonStyle style = _kit.mainStyle(14);
    style.backgroundColor = QColor::fromRgba(0xFF5271EC);
    style.foregroundColor = QColor::fromRgba(0xFFF5FAFD);
    style.minimumSize = QSizeF(311, 48);
    style.maximumSize = QSizeF(311, 48);
    style.textStyle = UITextStyle{QColor(), 16, 700};
    return QVariant::fromValue(style);
}

void WelcomeFirstLogic::ready() {
    // The queued call captures the router and not this object, which the jump deletes. With the
    // navigator as its context, Qt drops the call if the navigator is destroyed first.
    AppRouter& router = _router;
    QMetaObject::invokeMethod(
        &router.navigator(),
        [&router] {
            router.pushAndRemoveAll(QStringLiteral("/homePage"),
                                    QVariantMap{{QStringLiteral("pageUI"), QVariant::fromValue(PageStatus::inputCode)}});
        },
        Qt::QueuedConnection);
}

}  // namespace lumvale
