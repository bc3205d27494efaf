/*
 * Turns sign-in failures into names, texts and translation keys by looking them up in two fixed
 * tables. A browser flow throws what one of the factories builds, a kind with its key and English
 * text, and the caller shows it through the translation port. A number from the control plane is
 * matched to an enum value, and that value then reads its own row for code, message and toast
 * suffix. The enum numbers index the tables directly, so their order must follow the header's.
 */
#include "app/pages/login/third_party/oauth_errors.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"

namespace lumvale {

namespace {

// Position is the kind's number: callbackInvalid is 2 and reads the third name. A kind added or
// moved in the header needs the same change here.
constexpr std::array<std::string_view, 4> kKindNames{"cancelled", "serverStartFailed", "callbackInvalid", "sdkError"};

struct Row {
    std::int64_t code;
    std::string_view message;
    std::string_view toastKeySuffix;
};

// Row n belongs to enum value n: oauthNeedBind is 2 and reads 10000065 with an empty suffix.
constexpr std::array<Row, 6> kRows{{
    {10000063, "Third-party certification service certification failed", "_authentication_failed"},
    {10000064, "The third-party authentication service failed to obtain information", "_failed_get_user_info"},
    {10000065, "The user's mailbox already has an account. Please bind it", ""},
    {10000066, "User binding timeout", "_binding_timeout"},
    {10000067, "This mailbox has been bound", "_email_already_bound"},
    {10000068, "The user already has the corresponding authentication type", "_account_already_linked"},
}};

}  // namespace

std::string_view oauthErrorKindName(OAuthErrorKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The base class is initialised before the members, so messageKey is still whole when the text is
// built and only then moved away.
OAuthAuthException::OAuthAuthException(OAuthErrorKind kind, std::string messageKey, std::string message)
    : std::runtime_error("OAuthAuthException(" + std::string(oauthErrorKindName(kind)) + ", " + messageKey + ")"),
      _kind(kind),
      _messageKey(std::move(messageKey)),
      _message(std::move(message)) {}

OAuthAuthException OAuthAuthException::cancelled() { return {OAuthErrorKind::cancelled, "", ""}; }

OAuthAuthException OAuthAuthException::serverStartFailed() {
    return {OAuthErrorKind::serverStartFailed, "oauth_server_error", "Local OAuth server failed to start"};
}

OAuthAuthException OAuthAuthException::callbackInvalid() {
    return {OAuthErrorKind::callbackInvalid, "oauth_callback_error", "OAuth callback verification failed"};
}

OAuthAuthException OAuthAuthException::sdkError(const std::string& text) {
    return {OAuthErrorKind::sdkError, text, text};
}

// A cancelled sign-in has neither key nor message and so gives an empty text. An sdkError passes
// its text through the translation as a key.
std::string OAuthAuthException::displayMessage(const TranslationPort& texts) const {
    return _messageKey.empty() ? _message : texts.translate(_messageKey);
}

std::string OAuthAuthException::toString() const { return what(); }

std::int64_t OAuthErrorCode::code() const { return kRows[_value].code; }

std::string_view OAuthErrorCode::message() const { return kRows[_value].message; }

std::string_view OAuthErrorCode::toastKeySuffix() const { return kRows[_value].toastKeySuffix; }

std::string OAuthErrorCode::toString() const {
    return "OAuthErrorCode(code: " + std::to_string(code()) + ", message: " + std::string(message()) + ")";
}

const std::array<OAuthErrorCode, 6>& OAuthErrorCode::values() {
    static constexpr std::array<OAuthErrorCode, 6> kValues{oauthLoginError,  oauthMsgError,     oauthNeedBind,
                                                           oauthBindExpired, oauthEmailHasBind, userHasThisTypeOauth};
    return kValues;
}

// Returns the value whose row holds the code: 10000066 gives oauthBindExpired. A number outside
// the table gives nullopt, which the caller must handle as an unknown failure.
std::optional<OAuthErrorCode> OAuthErrorCode::fromCode(std::int64_t code) {
    for (OAuthErrorCode value : values()) {
        if (value.code() == code) return value;
    }
    return std::nullopt;
}

}  // namespace lumvale
