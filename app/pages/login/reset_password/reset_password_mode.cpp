/*
 * Reads the password page's mode from its route arguments; a page opened with no arguments at all
 * is in reset mode.
 */
#include "app/pages/login/reset_password/reset_password_mode.h"

#include <QVariantMap>

namespace lumvale {

ResetPasswordMode resetPasswordModeOf(const QVariant& arguments) {
    const bool set = arguments.metaType() == QMetaType::fromType<QVariantMap>() &&
                     arguments.toMap().value(QStringLiteral("mode")) == QVariant(QStringLiteral("set"));
    return set ? ResetPasswordMode::set : ResetPasswordMode::reset;
}

}  // namespace lumvale
