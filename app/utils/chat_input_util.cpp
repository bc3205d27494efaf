/*
 * Decides whether sign-up texts are acceptable. The password and user name checks are each a
 * conjunction of smaller public rules, so a screen can also test one requirement by itself.
 * Character classes are plain ASCII ranges plus one fixed symbol set, which keeps letters and
 * digits of other scripts out. Nothing is stored between calls except the patterns and the symbol
 * set, built on first use.
 */
#include "app/utils/chat_input_util.h"

#include "app/utils/text_util.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>

namespace lumvale {

// Patterns end in \z: PCRE's $ would also match before a final line break.
namespace {

// The 29 password symbols, the full-width ampersand among them.
const QString& passWSymbols() {
    static const QString symbols = QStringLiteral("!@#$%^&\uFF06*()_+-=,.|?\\[]{}:\"'`~");
    return symbols;
}

bool isUpper(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }
bool isLower(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isSymbol(QChar c) { return passWSymbols().contains(c); }

bool matches(const QRegularExpression& pattern, const QString& text) { return pattern.match(text).hasMatch(); }

}  // namespace

bool ChatInputUtil::isValidVerificationCode(const QString& text) {
    static const QRegularExpression digits = QRegularExpression(QStringLiteral("^[0-9]+\\z"));
    // The size test fixes the count at six and the pattern limits the characters to ASCII digits.
    return text.size() == 6 && matches(digits, text);
}

bool ChatInputUtil::isValidEmail(const QString& text) {
    static const QRegularExpression email(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}\\z"));
    // Surrounding blanks are ignored for the check only; the caller's text keeps them.
    const QString trimmed = QString::fromStdString(text_util::trimmed(text.toStdString()));
    return !trimmed.isEmpty() && matches(email, trimmed);
}

bool ChatInputUtil::chatStringLength(const QString& text, int min, int max) {
    const qsizetype length = text.size();
    // The first test refuses an empty text even when min is 0.
    return length >= 1 && length >= min && length <= max;
}

bool ChatInputUtil::chatPassWCorrect(const QString& text) {
    return passWLengthCorrect(text) && passWAllowedChars(text) && passWHasTwoCategories(text);
}

bool ChatInputUtil::passWLengthCorrect(const QString& text) {
    // Both limits matter because the full-width ampersand takes three bytes in UTF-8: 32
    // characters with ten of them make 52 bytes and pass, with eleven 54 bytes and fail.
    return chatStringLength(text, kPassWMinLength, kPassWMaxLength) && text.toUtf8().size() <= kPassWMaxUtf8Bytes;
}

bool ChatInputUtil::passWAllowedChars(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return isUpper(c) || isLower(c) || isDigit(c) || isSymbol(c); });
}

// Counts the kinds present, not the characters: "abcdefghi1" has lower case and a digit, so it
// passes. A character outside the four kinds adds nothing here; passWAllowedChars is what refuses
// it.
bool ChatInputUtil::passWHasTwoCategories(const QString& text) {
    bool upper = false, lower = false, digit = false, symbol = false;
    for (QChar c : text) {
        upper = upper || isUpper(c);
        lower = lower || isLower(c);
        digit = digit || isDigit(c);
        symbol = symbol || isSymbol(c);
    }
    return int(upper) + int(lower) + int(digit) + int(symbol) >= 2;
}

bool ChatInputUtil::chatUserNameCorrect(const QString& text) {
    return chatStringLength(text, kUserNameMinLength, kUserNameMaxLength) && chatFirstChar(text) && chatOnlyChar(text);
}

// Stricter than chatOnlyChar, which also admits "_", "." and "-"; a name may contain these but not
// start with one.
bool ChatInputUtil::chatFirstChar(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    return isUpper(first) || isLower(first) || isDigit(first);
}

bool ChatInputUtil::chatOnlyChar(const QString& text) {
    static const QRegularExpression allowed = QRegularExpression(QStringLiteral("^[a-zA-Z0-9_.-]+\\z"));
    return !text.isEmpty() && matches(allowed, text);
}

// An exact comparison, so two empty texts match; the password rules have to be checked separately.
bool ChatInputUtil::chatRePassWCorrect(const QString& first, const QString& second) { return first == second; }

}  // namespace lumvale
