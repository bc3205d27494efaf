/*
 * Tells forced entries to the sign-in screen from ordinary ones by comparing a single string in
 * the route arguments with a fixed origin.
 */
#include "app/pages/login/login_home/login_route_args.h"

#include <QVariantMap>

namespace lumvale {

namespace {

bool hasLoginOrigin(const QVariant& arguments, const char* origin) {
    if (arguments.metaType() != QMetaType::fromType<QVariantMap>()) return false;
    const QVariant value = arguments.toMap().value(QStringLiteral("loginOrigin"));
    // The type is tested before the text, so a value that merely converts to the same string does
    // not match.
    return value.metaType() == QMetaType::fromType<QString>() && value.toString() == QLatin1String(origin);
}

}  // namespace

bool isForcedUserTokenExpiredLoginFlow(const QVariant& arguments) {
    return hasLoginOrigin(arguments, kForcedUserTokenExpired);
}

bool isForcedLogoutDrawerLoginFlow(const QVariant& arguments) { return hasLoginOrigin(arguments, kForcedLogoutDrawer); }

}  // namespace lumvale
