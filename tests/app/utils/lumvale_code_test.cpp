/*
 * Runs each input through two normalisers and one formatter and compares the three results side by
 * side. All of them upper-case and drop separators, but they differ on digits and on the hyphen.
 */
#include "app/utils/lumvale_code.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

// One input with the result expected from each function.
struct CodeCase {
    const char* input;
    const char* accessCode;  // normalizeLumvaleAccessCode
    const char* code;        // normalizeLumvaleCode
    const char* formatted;   // formatLumvaleCode
};

TEST(LumvaleCode, NormalisesAndFormats) {
    // A digit survives in an access code but empties the other two results: "abcd-efg1" gives
    // "ABCDEFG1", "" and "". The hyphen appears at exactly eight letters; seven or nine stay
    // ungrouped.
    const CodeCase cases[] = {
        {"ab-12 cd34", "AB12CD34", "", ""},
        {"abcd-efgh", "ABCDEFGH", "ABCDEFGH", "ABCD-EFGH"},
        {"abcd-efg1", "ABCDEFG1", "", ""},
        {"abcdefgh", "ABCDEFGH", "ABCDEFGH", "ABCD-EFGH"},
        {"abcdefg", "ABCDEFG", "ABCDEFG", "ABCDEFG"},
        {"abcdefghi", "ABCDEFGHI", "ABCDEFGHI", "ABCDEFGHI"},
        {" wxyz\tqrst\n", "WXYZQRST", "WXYZQRST", "WXYZ-QRST"},
        // Upper-casing comes first: the sharp s becomes "SS", full-width letters stay out.
        {"stra\u00DFe", "STRASSE", "STRASSE", "STRASSE"},
        {"\uFF21\uFF22cd", "CD", "CD", "CD"},
        {"", "", "", ""},
    };
    for (const CodeCase& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(normalizeLumvaleAccessCode(input), QString::fromUtf8(c.accessCode)) << c.input;
        EXPECT_EQ(normalizeLumvaleCode(input), QString::fromUtf8(c.code)) << c.input;
        EXPECT_EQ(formatLumvaleCode(input), QString::fromUtf8(c.formatted)) << c.input;
    }
}

}  // namespace
