/*
 * Tests how a pasted text becomes an invitation, that is, an access code and a fingerprint, or is
 * refused. Most cases are rows of one table, each run through the same parameterised test. Rows
 * built from kWritten vary the text the app itself produces and show which changes the fingerprint
 * survives, while rows built with around() vary a single label line and mostly look at the code.
 * Two plain tests add the marks that may follow a code and the exact digest.
 */
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace lumvale {
namespace {

// The text the device screens write when a code is shared, with its expiry line.
const QString kWritten = QStringLiteral(
    "Invite you to join the Home network.\n"
    "\n"
    "#Access Code: ABCD-2345\n"
    " (expires in 30 mins) \n"
    "\n"
    "Copy this message or the access code and paste it into the Lumvale App to establish a connection with one tap.\n"
    "\n"
    "Click the link below to download the Lumvale App\n"
    "https://download.lumvale.example/");

// The text is taken by value because QString::replace edits in place; the shared constant stays as
// it was. Every occurrence is replaced, so a row that swaps spaces changes all the spaces in the
// message.
QString replaced(QString text, const QString& from, const QString& to) { return text.replace(from, to); }

// A text whose only label line is `line`, between two lines of free text.
QString around(const QString& line) { return QStringLiteral("Join us.\n") + line + QStringLiteral("\nSee you."); }

// Any leaves the fingerprint unchecked, for rows that are only about finding the code. The other
// two compare it with the fingerprint of kWritten.
enum class Fingerprint { Any, SameAsWritten, OtherThanWritten };

struct ParseRow {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and hold only letters and digits, as googletest requires.
    const char* name;
    QString text;
    // No value means that the text must be refused, and then the fingerprint field is not looked
    // at.
    std::optional<QString> code;
    Fingerprint fingerprint = Fingerprint::Any;
};

class InvitationParse : public testing::TestWithParam<ParseRow> {};

TEST_P(InvitationParse, GivesTheCodeAndFingerprint) {
    const auto invitation = ClipboardAccessCodeInvitation::tryParse(GetParam().text);
    if (!GetParam().code) {
        EXPECT_EQ(invitation, std::nullopt);
        return;
    }
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->code(), *GetParam().code);
    // The reference comes from the same parser, so the rows prove only equality or difference. The
    // digest itself is pinned by the last test.
    const QString written = ClipboardAccessCodeInvitation::tryParse(kWritten)->fingerprint();
    if (GetParam().fingerprint == Fingerprint::SameAsWritten) { EXPECT_EQ(invitation->fingerprint(), written); }
    if (GetParam().fingerprint == Fingerprint::OtherThanWritten) { EXPECT_NE(invitation->fingerprint(), written); }
}

// The normal form of a code: capitals without the hyphen, so "ABCD-2345", "abcd-2345" and
// "ABCD2345" all give this.
const QString kCode = QStringLiteral("ABCD2345");

// The edits that keep the fingerprint are line endings, no-break spaces, space entities, backslash
// escapes and blank space around the whole text. Two spaces added at the end of an inner line
// already change it. A line with a number sign, a label and a colon counts as a label line even
// without a code, so "#Note:" above the message makes it ambiguous and it is refused, while
// "#lumvale #home" has no colon and does no harm. Signs after the code do not count: "ABCD-2345 is
// yours#:" still gives the code.
INSTANTIATE_TEST_SUITE_P(
    Texts, InvitationParse,
    testing::Values(
        ParseRow{"Empty", QString(), std::nullopt},
        ParseRow{"WhiteSpaceOnly", QStringLiteral(" \t\n\u3000\u0085\uFEFF"), std::nullopt},
        ParseRow{"Written", kWritten, kCode, Fingerprint::SameAsWritten},
        ParseRow{"WrittenWithoutExpiry", replaced(kWritten, QStringLiteral(" (expires in 30 mins) \n"), QString()),
                 kCode, Fingerprint::OtherThanWritten},
        ParseRow{"CarriageReturnLineFeeds", replaced(kWritten, QStringLiteral("\n"), QStringLiteral("\r\n")), kCode,
                 Fingerprint::SameAsWritten},
        ParseRow{"LoneCarriageReturns", replaced(kWritten, QStringLiteral("\n"), QStringLiteral("\r")), kCode,
                 Fingerprint::SameAsWritten},
        ParseRow{"NoBreakSpaces", replaced(kWritten, QStringLiteral(" "), QStringLiteral("\u00A0")), kCode,
                 Fingerprint::SameAsWritten},
        ParseRow{"SpaceEntity", replaced(kWritten, QStringLiteral(" "), QStringLiteral("&#x20;")), kCode,
                 Fingerprint::SameAsWritten},
        ParseRow{"SpaceEntityInCapitals", replaced(kWritten, QStringLiteral(" "), QStringLiteral("&#X20;")), kCode,
                 Fingerprint::SameAsWritten},
        ParseRow{"EscapedFullStops", replaced(kWritten, QStringLiteral("."), QStringLiteral("\\.")), kCode,
                 Fingerprint::SameAsWritten},
        ParseRow{"EscapedNumberSign", replaced(kWritten, QStringLiteral("#"), QStringLiteral("\\#")), kCode,
                 Fingerprint::SameAsWritten},
        ParseRow{"EscapedNumberSignAfterSpaces", replaced(kWritten, QStringLiteral("#"), QStringLiteral("  \\#")),
                 kCode, Fingerprint::SameAsWritten},
        ParseRow{"BlankLinesAndSpacesAround", QStringLiteral("\n \n\u3000 ") + kWritten + QStringLiteral(" \n\n\u0085"),
                 kCode, Fingerprint::SameAsWritten},
        ParseRow{"SpacesAtTheEndOfAnInnerLine",
                 replaced(kWritten, QStringLiteral("Home network."), QStringLiteral("Home network.  ")), kCode,
                 Fingerprint::OtherThanWritten},
        ParseRow{"OtherWording", around(QStringLiteral("#Access Code: ABCD-2345")), kCode,
                 Fingerprint::OtherThanWritten},
        ParseRow{"SpacesBeforeTheNumberSign", around(QStringLiteral("   #Access Code: ABCD-2345")), kCode},
        ParseRow{"FullWidthNumberSign", around(QStringLiteral("\uFF03Access Code: ABCD-2345")), kCode},
        ParseRow{"FullWidthColon", around(QStringLiteral("#Access Code\uFF1A ABCD-2345")), kCode},
        ParseRow{"BothFullWidth", around(QStringLiteral("\uFF03\u901A\u884C\u7801\uFF1AABCD-2345")), kCode},
        ParseRow{"EmptyLabel", around(QStringLiteral("#:ABCD-2345")), kCode},
        ParseRow{"ByteOrderMarkAfterTheColon", around(QStringLiteral("#Code:\uFEFFABCD-2345")), kCode},
        ParseRow{"LowerCase", around(QStringLiteral("#Code: abcd-2345")), kCode},
        ParseRow{"WithoutHyphen", around(QStringLiteral("#Code: ABCD2345")), kCode},
        ParseRow{"DigitsOnly", around(QStringLiteral("#Code: 1234-5678")), QStringLiteral("12345678")},
        ParseRow{"TwoHyphens", around(QStringLiteral("#Code: ABCD--2345")), std::nullopt},
        ParseRow{"SpaceBetweenTheGroups", around(QStringLiteral("#Code: ABCD 2345")), std::nullopt},
        ParseRow{"NinthCharacter", around(QStringLiteral("#Code: ABCD-23456")), std::nullopt},
        ParseRow{"ThreeCharacters", around(QStringLiteral("#Code: ABC-2345")), std::nullopt},
        ParseRow{"FullWidthLetters", around(QStringLiteral("#Code: \uFF21BCD-2345")), std::nullopt},
        ParseRow{"RestOfTheLineAfterASpace", around(QStringLiteral("#Code: ABCD-2345 is yours#:")), kCode},
        ParseRow{"FullWidthFullStop", around(QStringLiteral("#Code: ABCD-2345\u3002Thanks")), kCode},
        ParseRow{"NextLineCharacterIsNoTerminator", around(QStringLiteral("#Code: ABCD-2345\u0085x")), std::nullopt},
        ParseRow{"NextLineCharacterTrimmedAtTheEnd", around(QStringLiteral("#Code: ABCD-2345\u0085")), kCode},
        ParseRow{"SecondLabelLine", QStringLiteral("#Note:\n") + kWritten, std::nullopt},
        ParseRow{"SecondLabelLineWithACode", kWritten + QStringLiteral("\n#Other: WXYZ-6789"), std::nullopt},
        ParseRow{"HashTagWithoutColon", QStringLiteral("#lumvale #home\n") + kWritten, kCode},
        ParseRow{"ColonInTheLabel", around(QStringLiteral("#Access: Code: ABCD-2345")), std::nullopt},
        ParseRow{"NumberSignInTheLabel", around(QStringLiteral("#Access#Code: ABCD-2345")), std::nullopt},
        ParseRow{"NoLabelLine", QStringLiteral("Access Code: ABCD-2345"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InvitationParse, AcceptsEveryTerminatingMark) {
    // The mark is followed directly by more text, so it alone has to end the code. ASCII and
    // full-width punctuation both count, as do the space, the tab and the ideographic space.
    for (const QChar mark : QStringLiteral(".,;!?\u3002\uFF0C\uFF1B\uFF01\uFF1F \t\u3000")) {
        const auto invitation =
            ClipboardAccessCodeInvitation::tryParse(QStringLiteral("#Code: ABCD-2345") + mark + QStringLiteral("more"));
        // Prints the mark's number, since a tab or a wide space would not show in the failure
        // message.
        ASSERT_TRUE(invitation) << int(mark.unicode());
        EXPECT_EQ(invitation->code(), kCode);
    }
    // A colon is not among the marks, so the code runs on into it and the text is refused.
    EXPECT_FALSE(ClipboardAccessCodeInvitation::tryParse(QStringLiteral("#Code: ABCD-2345:more")));
}

// The leading line break must be gone before hashing, or the digest would differ. Any change to
// kWritten needs a newly computed digest here.
TEST(InvitationParse, FingerprintIsTheSha256OfTheNormalisedText) {
    // Computed outside the program: printf '%s' "<the written text>" | sha256sum
    EXPECT_EQ(ClipboardAccessCodeInvitation::tryParse(QStringLiteral("\r\n") + kWritten)->fingerprint(),
              QStringLiteral("8920b48abf47a91ef712db28d19e5235e3bdee774396ee4230374396027681df"));
}

}  // namespace
}  // namespace lumvale
