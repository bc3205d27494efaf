#pragma once
// Input rules of the sign-up, password and name screens. Lengths count UTF-16 code units.
#include <QString>

namespace lumvale {

class ChatInputUtil {
public:
    // The password must also fit one block of the control plane's 512-bit RSA key
    // (PKCS#1 v1.5 leaves 53 bytes), or it could not be sent encrypted.
    static constexpr int kPassWMinLength = 10;
    static constexpr int kPassWMaxLength = 32;
    static constexpr int kPassWMaxUtf8Bytes = 53;
    static constexpr int kUserNameMinLength = 5;
    static constexpr int kUserNameMaxLength = 15;

    static bool isValidVerificationCode(const QString& text);
    static bool isValidEmail(const QString& text);
    static bool chatStringLength(const QString& text, int min, int max);

    static bool chatPassWCorrect(const QString& text);
    // The length requirement of a password: 10 to 32 characters and at most 53 bytes in UTF-8.
    static bool passWLengthCorrect(const QString& text);
    static bool passWAllowedChars(const QString& text);
    static bool passWHasTwoCategories(const QString& text);

    static bool chatUserNameCorrect(const QString& text);
    static bool chatFirstChar(const QString& text);
    static bool chatOnlyChar(const QString& text);

    static bool chatRePassWCorrect(const QString& first, const QString& second);
};

}  // namespace lumvale
