#pragma once
// Pieces the account screens share: the sign-in password's entry rule, the encryption
// of a password for a request with the toast for one that cannot be encrypted, the
// user token a successful reply carries, and the hand-over to the two-factor page.
#include "app/network/_models/user.h"
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/pages/login/two_factor/two_factor_login_challenge.h"
#include "app/utils/text_input_formatter.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class AuthStore;
class TranslationPort;
class UserController;

// Stateless helpers; thread rule: UI thread (the hand-over runs its operations there).
namespace sign_in_support {

constexpr int kSignInPasswordMinLength = 6;
constexpr int kPasswordMaxLength = 32;

// A password field's formatters: at most 32 characters, then no CJK.
TextInputFormatters passwordFormatters();

// The translation key of what is wrong with a password typed to sign in (blanks
// counted), or empty when it may be sent.
QString passwordEntryError(const QString& password);

// `password` encrypted for the control plane. A password whose UTF-8 form is too long
// for the key (only characters outside the allowed set make it so) is not sent: the
// failure toast names the allowed characters and none is answered.
std::optional<std::string> encryptForRequest(const QString& password,
                                             const std::function<void(const std::string&)>& showFailure,
                                             const TranslationPort& texts, const std::string& logTag);

// A signed-in session's keeping over the owner's objects; a null object makes the step do
// nothing. The token saver's none removes the stored token (and the stored account).
std::function<base::Future<void>(std::optional<std::string> token)> savingUserToken(AuthStore* auth);
std::function<void(User user)> updatingUserInfo(UserController* users);

// The token a successful reply carries: its payload as text; none without one.
std::optional<std::string> tokenOf(const CloudService::Response& reply);

// The latest check reply of one two-factor page, kept for the opener's success path.
using KeptCheckReply = std::shared_ptr<std::optional<CloudService::Response>>;

// The page's "onSubmit": posts the check body of each submission through `check`,
// keeps the reply in `kept` and answers {"success": whether it succeeded}.
TwoFactorSubmit keepingCheckSubmit(std::function<base::Future<CloudService::Response>(base::Json body)> check,
                                   KeptCheckReply kept);

// The page's "onSuccess": closes the page with the result true on the next turn (the
// page calls it from inside its own controller, which closing deletes).
TwoFactorSuccess closingWithTrue(std::function<void(const QVariant& result)> back);

}  // namespace sign_in_support

}  // namespace lumvale
