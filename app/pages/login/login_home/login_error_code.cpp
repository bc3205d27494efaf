/*
 * Maps a refused sign-in's numeric code to a fixed English text and picks what the failure toast
 * says. Each value is an index into one constant table of codes and messages. The lookup runs the
 * other way, from a code through the list of values, and the toast text falls back from a match to
 * the server's message and then to the caller's text.
 */
#include "app/pages/login/login_home/login_error_code.h"

#include "app/network/_models/model_json.h"
#include "app/utils/text_util.h"

namespace lumvale {

namespace {

struct Row {
    std::int64_t code;
    std::string_view message;
};

// By value, in declared order. The two-factor text is the one the control plane also
// gives for a failed Google or Apple certification.
constexpr std::array<Row, 5> kRows{{
    {-2001, "Incorrect username or password."},
    {-2010, "Third-party certification service certification failed"},
    {10001053, "Incorrect password for Google/Apple account login and email binding process"},
    {10001056, "The user's email is a verification email. Please log in through the verification service"},
    {10001057, "The user has not set a password"},
}};

}  // namespace

// The value is the row index with no range check, so the enumerators and kRows must keep the same
// order and length.
std::int64_t LoginErrorCode::code() const { return kRows[_value].code; }

std::string_view LoginErrorCode::message() const { return kRows[_value].message; }

std::string LoginErrorCode::toString() const {
    return "LoginErrorCode(code: " + std::to_string(code()) + ", message: " + std::string(message()) + ")";
}

const std::array<LoginErrorCode, 5>& LoginErrorCode::values() {
    static constexpr std::array<LoginErrorCode, 5> kValues{incorrectUsernameOrPassword, twoFAVerify,
                                                           oauthBindEmailError, oauthToGoogleLogin,
                                                           oauthNeedSetPassword};
    return kValues;
}

std::optional<LoginErrorCode> LoginErrorCode::fromCode(std::int64_t code) {
    for (LoginErrorCode value : values()) {
        if (value.code() == code) return value;
    }
    return std::nullopt;
}

std::string resolveLoginFailureMessage(std::int64_t code, const std::string& fallback, const std::string& serverMessage) {
    if (const std::optional<LoginErrorCode> known = LoginErrorCode::fromCode(code)) return std::string(known->message());
    // For an unknown code " busy " shows as "busy"; a message of blanks trims to nothing and gives
    // the fallback.
    std::string trimmed = text_util::trimmed(serverMessage);
    return trimmed.empty() ? fallback : trimmed;
}

std::string resolveThirdPartyLoginProviderLabel(const base::Json& body) {
    const base::Json* info = model_json::present(body, "info");
    // A null `info` stops here before it is dereferenced, and the answer is "Google".
    const bool apple = info &&
                       text_util::asciiLower(text_util::trimmed(model_json::textOf(*info))) == "apple";
    return apple ? "Apple" : "Google";
}

}  // namespace lumvale
