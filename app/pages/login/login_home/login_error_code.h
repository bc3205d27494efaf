#pragma once
// The sign-in refusals the sign-in screen tells apart, and the texts it shows for them.
#include "base/json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// One refusal: the control plane's business code and an English message that is
// shown untranslated. Thread rule: none needed (immutable).
class LoginErrorCode {
public:
    // In declared order; `fromCode` takes the first match.
    enum Value { incorrectUsernameOrPassword, twoFAVerify, oauthBindEmailError, oauthToGoogleLogin, oauthNeedSetPassword };

    constexpr LoginErrorCode(Value value) : _value(value) {}  // NOLINT: a value converts on purpose

    Value value() const { return _value; }
    std::int64_t code() const;
    std::string_view message() const;
    // "LoginErrorCode(code: <code>, message: <message>)".
    std::string toString() const;

    static const std::array<LoginErrorCode, 5>& values();
    // The first value whose code is `code`; none for any other code.
    static std::optional<LoginErrorCode> fromCode(std::int64_t code);

    friend bool operator==(LoginErrorCode a, LoginErrorCode b) { return a._value == b._value; }

private:
    Value _value;
};

// The failure toast's text: the matching value's message; else the server's message
// trimmed, when it is not empty; else `fallback`.
std::string resolveLoginFailureMessage(std::int64_t code, const std::string& fallback, const std::string& serverMessage);

// "Apple" when `body` is a map whose "info", trimmed and lower-cased, is "apple";
// "Google" for anything else.
std::string resolveThirdPartyLoginProviderLabel(const base::Json& body);

}  // namespace lumvale
