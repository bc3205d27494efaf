/*
 * Runs the checks on account input (password, user name, email address and verification code)
 * against tables of examples with the expected answers. A password is put to each rule separately
 * and then to the combined check, so a failing row tells which rule changed. The calls are static
 * and share no state, so the order of the rows does not matter.
 */
#include "app/utils/chat_input_util.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

// Decodes before repeating, so a full-width ampersand of three UTF-8 bytes counts as one unit in
// the length rows.
QString repeat(const char* text, int times) { return QString::fromUtf8(text).repeated(times); }

// In each row correct is true exactly when the three rules before it are.
struct PasswordCase {
    QString password;
    bool length;
    bool allowed;
    bool twoCategories;
    bool correct;
    const char* what;
};

TEST(ChatInputUtil, PasswordRules) {
    // The unit limits are inclusive: 2 + 30 = 32 passes and 2 + 31 = 33 fails. The byte limit is
    // separate, so 18 ampersands and two letters fail at 20 units. The empty password fails the
    // character rule too.
    const PasswordCase cases[] = {
        {"Abcdefghij", true, true, true, true, "ten letters of two cases"},
        {"abcdefghij", true, true, false, false, "one category"},
        {"Abcdefghi", false, true, true, false, "nine characters"},
        {"Ab" + repeat("c", 30), true, true, true, true, "32 characters"},
        {"Ab" + repeat("c", 31), false, true, true, false, "33 characters"},
        {"Abcde fghij", true, false, true, false, "a blank"},
        {"0123456789\uFF06", true, true, true, true, "ten digits and a full-width ampersand"},
        {"Abcdefghi\u00E9", true, false, true, false, "a letter outside A-Z"},
        {"!@#$%^&*()_+-=,.|?\\[]{}:\"'`~", true, true, false, false, "every ASCII symbol, one category"},
        {"a!@#$%^&*()_+-=,.|?\\[]{}:\"'`~", true, true, true, true, "a letter and the symbols"},
        // 17 full-width ampersands and two letters: 19 units, 53 bytes in UTF-8.
        {repeat("\uFF06", 17) + "ab", true, true, true, true, "53 bytes in UTF-8"},
        // One more ampersand: 20 units but 56 bytes, more than one RSA block holds.
        {repeat("\uFF06", 18) + "ab", false, true, true, false, "56 bytes in UTF-8"},
        {repeat("\uFF06", 10) + "a", true, true, true, true, "31 bytes, 11 units"},
        {"", false, false, false, false, "empty"},
    };
    for (const PasswordCase& c : cases) {
        EXPECT_EQ(ChatInputUtil::passWLengthCorrect(c.password), c.length) << c.what;
        EXPECT_EQ(ChatInputUtil::passWAllowedChars(c.password), c.allowed) << c.what;
        EXPECT_EQ(ChatInputUtil::passWHasTwoCategories(c.password), c.twoCategories) << c.what;
        EXPECT_EQ(ChatInputUtil::chatPassWCorrect(c.password), c.correct) << c.what;
    }
}

TEST(ChatInputUtil, LengthsCountUtf16Units) {
    // Two emoji are two code points, four UTF-16 units and eight UTF-8 bytes.
    const QString emoji = QString::fromUtf8("\U0001F600\U0001F600");
    EXPECT_TRUE(ChatInputUtil::chatStringLength(emoji, 4, 4));
    EXPECT_FALSE(ChatInputUtil::chatStringLength(emoji, 2, 2));
    // Each accented letter is two bytes but one unit, so the text measures 3. Both bounds are
    // inclusive.
    EXPECT_TRUE(ChatInputUtil::chatStringLength(QString::fromUtf8("\u00E9t\u00E9"), 3, 3));
    // A null string is refused even though the lower bound is 0.
    EXPECT_FALSE(ChatInputUtil::chatStringLength(QString(), 0, 5));
}

// A name has 5 to 15 units and starts with a letter or digit. "abcd\n" is five units long, so the
// length cannot reject it; the newline itself has to.
TEST(ChatInputUtil, UserNameRules) {
    const struct {
        const char* name;
        bool correct;
    } cases[] = {
        {"ab_c.d", true},  {"_abcd", false},          {"abcd", false},  {"abcdefghijklmnop", false},
        {"a-b.c_d", true}, {"abcdefghijklmno", true}, {"abc d", false}, {"abcd\n", false},
        {"9abcd", true},   {".abcd", false},          {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatInputUtil::chatUserNameCorrect(QString::fromUtf8(c.name)), c.correct) << c.name;
    EXPECT_FALSE(ChatInputUtil::chatFirstChar(QString()));
    EXPECT_FALSE(ChatInputUtil::chatOnlyChar(QString()));
}

// Blanks around an address are ignored, including the no-break and the ideographic space, while a
// blank inside rejects it. The last domain label needs more than one letter.
TEST(ChatInputUtil, EmailAndVerificationCode) {
    const struct {
        const char* email;
        bool valid;
    } emails[] = {
        {"user@example.com", true},
        {"  first.last+tag@mail.example.org \t", true},
        {"\u00A0user@example.com\u3000", true},
        {"user@example.c", false},
        {"user@example", false},
        {"user@exa mple.com", false},
        {"us er@example.com", false},
        {"user@example.com\nx", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : emails) EXPECT_EQ(ChatInputUtil::isValidEmail(QString::fromUtf8(c.email)), c.valid) << c.email;

    // "12345\n" has six units, so only the check for digits can turn it down.
    const struct {
        const char* code;
        bool valid;
    } codes[] = {{"123456", true}, {"12345", false}, {"1234567", false}, {"12345a", false}, {"12345\n", false}};
    for (const auto& c : codes) EXPECT_EQ(ChatInputUtil::isValidVerificationCode(QString::fromUtf8(c.code)), c.valid);

    EXPECT_TRUE(ChatInputUtil::chatRePassWCorrect("Abcdefghij", "Abcdefghij"));
    EXPECT_FALSE(ChatInputUtil::chatRePassWCorrect("Abcdefghij", "abcdefghij"));
}

}  // namespace
