/*
 * Checks that a pattern written for ECMAScript keeps its meaning when compiled to a
 * QRegularExpression, which runs on PCRE2. A table of corner cases feeds one parameterised test
 * that compiles, matches and compares the whole match. Separate tests cover patterns that are
 * refused with an exception and the replacement of matches through a callback.
 */
#include "app/utils/script_regex_to_pcre2.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lumvale;

namespace {

// One pattern, its flags and a subject, with the expected outcome. When no match is expected,
// matched stays empty and is not compared.
struct Corner {
    const char* name;
    const char16_t* pattern;
    unsigned flags;
    QString subject;
    bool matches;
    QString matched;  // whole match when it matches
};

QString s(const char16_t* text) { return QString::fromUtf16(text); }

class ScriptRegexCorner : public ::testing::TestWithParam<Corner> {};

TEST_P(ScriptRegexCorner, MeansWhatEcmaScriptMeans) {
    const Corner& c = GetParam();
    const QRegularExpressionMatch m = script_regex::compile(c.pattern, c.flags).match(c.subject);
    // An ASSERT, so a case with the wrong outcome stops before its captured text is compared.
    ASSERT_EQ(m.hasMatch(), c.matches) << c.name;
    if (c.matches) {
        EXPECT_EQ(m.captured(0), c.matched) << c.name;
    }
}

using namespace script_regex;

// These are places where the two dialects differ. PCRE2's plain $ also matches before a final
// newline, while ECMAScript's does not. ECMAScript counts CR, LS and PS as line ends besides LF.
// Unicode case folding would equate the Kelvin sign with k and the long s with s, which ECMAScript
// does not do without its Unicode flag. In "zip IP" the first "ip" follows a letter, so the
// look-behind moves the match on to "IP".
INSTANTIATE_TEST_SUITE_P(
    Corners, ScriptRegexCorner,
    ::testing::Values(
        Corner{"dollar is the very end", u"a$", none, s(u"a\n"), false, {}},
        Corner{"dollar at the end", u"a$", none, s(u"xa"), true, s(u"a")},
        Corner{"multi-line dollar before CR", u"a$", multiLine, s(u"a\rb"), true, s(u"a")},
        Corner{"multi-line dollar before LS", u"a$", multiLine, s(u"a\u2028b"), true, s(u"a")},
        Corner{"multi-line caret after lone CR", u"^b", multiLine, s(u"a\rb"), true, s(u"b")},
        Corner{"multi-line caret between CR and LF", u"^\\n", multiLine, s(u"a\r\n"), true, s(u"\n")},
        Corner{"caret without multi-line", u"^b", none, s(u"a\nb"), false, {}},
        Corner{"dot stops at CR", u"a.b", none, s(u"a\rb"), false, {}},
        Corner{"dot stops at PS", u"a.b", none, s(u"a\u2029b"), false, {}},
        Corner{"dot takes other characters", u"a.b", none, s(u"a\u00e9b"), true, s(u"a\u00e9b")},
        Corner{"space class has NBSP", u"a\\sb", none, s(u"a\u00a0b"), true, s(u"a\u00a0b")},
        Corner{"space class has BOM", u"a\\sb", none, s(u"a\ufeffb"), true, s(u"a\ufeffb")},
        Corner{"space class lacks NEL", u"a\\sb", none, s(u"a\u0085b"), false, {}},
        Corner{"negated space in class", u"[^\\s,]+", none, s(u"ab\u00a0c"), true, s(u"ab")},
        Corner{"non-space", u"\\S+", none, s(u"ab\u3000c"), true, s(u"ab")},
        Corner{"caseless ASCII", u"token", caseInsensitive, s(u"ToKeN"), true, s(u"ToKeN")},
        Corner{"caseless skips Kelvin sign", u"token", caseInsensitive, s(u"to\u212aen"), false, {}},
        Corner{"caseless class skips long s", u"[a-z]+", caseInsensitive, s(u"\u017f"), false, {}},
        Corner{"caseless class range", u"[A-F]+", caseInsensitive, s(u"xaFbz"), true, s(u"aFb")},
        Corner{"escapes are not folded", u"\\d\\w", caseInsensitive, s(u"1a"), true, s(u"1a")},
        Corner{"escaped backslash then letter", u"\\\\n", caseInsensitive, s(u"x\\N"), true, s(u"\\N")},
        Corner{"look-behind kept", u"(?<![A-Za-z])ip", caseInsensitive, s(u"zip IP"), true, s(u"IP")}));

TEST(ScriptRegexToPcre2, RefusesWhatItCannotTranslate) {
    // Named groups and \S inside a class are valid ECMAScript, yet they are refused with an
    // exception instead of being compiled to something else. An unclosed group is refused the same
    // way.
    EXPECT_THROW(compile(u"(?<name>a)"), std::invalid_argument);
    EXPECT_THROW(compile(u"[\\S]"), std::invalid_argument);
    EXPECT_THROW(compile(u"a("), std::invalid_argument);
}

TEST(ScriptRegexToPcre2, ReplaceAllMappedReplacesEachMatchOnce) {
    const QRegularExpression digits = compile(u"\\d+");
    // "22" is a single match and is wrapped once. The digits that the callback puts back are not
    // matched again.
    const QString out = replaceAllMapped(QStringLiteral("a1b22c"), digits,
                                         [](const QRegularExpressionMatch& m) { return u'<' + m.captured(0) + u'>'; });
    EXPECT_EQ(out, QStringLiteral("a<1>b<22>c"));
}

}  // namespace
