/*
 * Pushes the password-reset route and does not wait for its result.
 */
#include "app/pages/personal/security/security_logic.h"

#include "app/routes/app_router.h"

namespace lumvale {

void SecurityLogic::openResetPassword() { (void)_router.push(QStringLiteral("/resetPasswordFirstPage")); }

}  // namespace lumvale
