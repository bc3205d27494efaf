#pragma once
// How a Google or Apple browser sign-in fails on this side (`OAuthAuthException`),
// and the control plane's failure codes of the sign-in (`OAuthErrorCode`).
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

class TranslationPort;

// In order.
enum class OAuthErrorKind { cancelled, serverStartFailed, callbackInvalid, sdkError };

std::string_view oauthErrorKindName(OAuthErrorKind kind);

class OAuthAuthException : public std::runtime_error {
public:
    OAuthAuthException(OAuthErrorKind kind, std::string messageKey, std::string message);

    // The failures of the browser flows.
    static OAuthAuthException cancelled();
    static OAuthAuthException serverStartFailed();
    static OAuthAuthException callbackInvalid();
    // Key and message are both `text`.
    static OAuthAuthException sdkError(const std::string& text);

    OAuthErrorKind kind() const { return _kind; }
    const std::string& messageKey() const { return _messageKey; }
    const std::string& message() const { return _message; }
    // The key translated when there is one, else the English message.
    std::string displayMessage(const TranslationPort& texts) const;
    // "OAuthAuthException(<kind>, <messageKey>)".
    std::string toString() const;

private:
    OAuthErrorKind _kind;
    std::string _messageKey;
    std::string _message;
};

class OAuthErrorCode {
public:
    // In declared order; `fromCode` takes the first match.
    enum Value { oauthLoginError, oauthMsgError, oauthNeedBind, oauthBindExpired, oauthEmailHasBind, userHasThisTypeOauth };

    constexpr OAuthErrorCode(Value value) : _value(value) {}  // NOLINT: a value converts on purpose

    Value value() const { return _value; }
    std::int64_t code() const;
    // English, for log lines only.
    std::string_view message() const;
    // The suffix of the toast's translation key after the provider name; empty for the
    // binding request, which opens a dialog instead.
    std::string_view toastKeySuffix() const;
    // "OAuthErrorCode(code: <code>, message: <message>)".
    std::string toString() const;

    static const std::array<OAuthErrorCode, 6>& values();
    static std::optional<OAuthErrorCode> fromCode(std::int64_t code);

    friend bool operator==(OAuthErrorCode a, OAuthErrorCode b) { return a._value == b._value; }

private:
    Value _value;
};

}  // namespace lumvale
