/*
 * Runs ScanQrcodePayload::parse() over a table of texts, one test for each row. A row with a code
 * expects that code in capitals, with dashes, dots and blanks dropped; a row without one expects
 * the invalid kind and no code. The accepted rows hold exactly eight letters, and a single digit
 * is enough to refuse a text.
 */
#include "app/pages/connection/join/scan_qrcode/scan_qrcode_payload.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

struct PayloadCase {
    const char* name;
    const char* text;
    const char* code;  // nullptr: invalid
};

class ScanQrcodePayloadTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(ScanQrcodePayloadTest, Parses) {
    const PayloadCase& c = GetParam();
    const ScanQrcodePayload payload = ScanQrcodePayload::parse(QString::fromUtf8(c.text));
    if (c.code == nullptr) {
        EXPECT_EQ(payload.kind(), ScanQrcodePayloadKind::invalid);
        EXPECT_FALSE(payload.code().has_value());
    } else {
        EXPECT_EQ(payload.kind(), ScanQrcodePayloadKind::accessCode);
        EXPECT_EQ(payload.code(), std::optional<QString>(QString::fromUtf8(c.code)));
    }
}

// The last argument turns each row's name into the test's suffix, so names must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScanQrcodePayloadTest,
    testing::Values(PayloadCase{"Dashed", "abcd-efgh", "ABCDEFGH"},
                    PayloadCase{"BlanksAround", " ABCD EFGH ", "ABCDEFGH"},
                    PayloadCase{"MixedCaseDotted", "aBcD.eFgH", "ABCDEFGH"},
                    // One digit spoils the whole text, even with eight letters left.
                    PayloadCase{"DigitsInside", "ABCD1234", nullptr},
                    PayloadCase{"TrailingDigit", "ABCDEFGH1", nullptr},
                    PayloadCase{"SevenLetters", "abcdefg", nullptr},
                    PayloadCase{"NineLetters", "abcdefghi", nullptr},
                    PayloadCase{"SchemePrefix", "lumvale:ABCDEFGH", nullptr},
                    PayloadCase{"Empty", "", nullptr}),
    [](const testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

}  // namespace
