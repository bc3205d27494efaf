/*
 * Feeds hand-made JSON straight to the page's parsing methods and compares what they return, with
 * no request sent and no page loaded. A code is first normalized, its expiry is then turned into
 * an instant on the fake clock, and the list parsers build on both. The pending list also draws on
 * what the page already knows, its shown codes and generatedAccessCodes, so those are filled
 * before the parser is called.
 */
#include "app/pages/device/device_detail/device_detail_logic.h"

#include "base/async/fake_clock.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

using namespace lumvale;

namespace {

using base::Json;

// How the page reads the control plane's code lists, at a known moment of the fake clock.
class AccessCodeListsTest : public testing::Test {
protected:
    // Expected expiries are computed from this same stopped clock, which is why they can be
    // compared to the millisecond.
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    }

    base::FakeClock clock;
    control_plane_test::RecordingToasts toasts;
    control_plane_test::EnglishTexts texts;
    // Built from the clock, toasts and texts above, so it has to be declared after them. The
    // pointer services stay null, as parsing uses none of them.
    DeviceDetailLogic logic{{clock, nullptr, nullptr, toasts, texts, nullptr}, {}, DeviceModelManual{}};
};

struct CodeCase {
    const char* name;
    Json value;
    // No value means the input is rejected as a whole.
    std::optional<std::string> code;
};

// Lets GoogleTest print the case by its name instead of dumping its bytes.
void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.name; }

class AccessCodeNormalizing : public testing::TestWithParam<CodeCase> {};

TEST_P(AccessCodeNormalizing, KeepsLettersOnly) {
    EXPECT_EQ(DeviceDetailLogic::_normalizeAccessCode(GetParam().value), GetParam().code);
}

// Spaces and hyphens are dropped and letters upper-cased, so "abcd -efgh" becomes ABCDEFGH. Any
// other character rejects the code instead of being dropped: ABCD1234 does not shrink to ABCD.
// Input that is nothing but separators leaves no code, and a JSON number is not read as text.
INSTANTIATE_TEST_SUITE_P(Cases, AccessCodeNormalizing,
                         testing::Values(CodeCase{"Separated", "abcd -efgh", "ABCDEFGH"},
                                         CodeCase{"WithDigits", "ABCD1234", std::nullopt},
                                         CodeCase{"Null", nullptr, std::nullopt},
                                         CodeCase{"OnlySeparators", " - ", std::nullopt},
                                         CodeCase{"Number", 12, std::nullopt},
                                         CodeCase{"NonAsciiLetter", "ABCDEFG\u00c9", std::nullopt}),
                         [](const testing::TestParamInfo<CodeCase>& i) { return std::string(i.param.name); });

// The size of the number decides how it is read: 1800 is a duration in seconds from now, a number
// near the present in seconds is an instant, and one near the present in milliseconds is an
// instant already in the right unit. Numbers written as text count too. Zero, negative values,
// other text and null give no expiry.
TEST_F(AccessCodeListsTest, ExpiryIsADurationOrAnInstantInSecondsOrMilliseconds) {
    const std::int64_t now = nowMs();
    EXPECT_EQ(logic._resolveAccessCodeExpiryMs(1800), now + 1'800'000);
    // The division drops the milliseconds of `now`, so the expected value is built from the same
    // whole second.
    EXPECT_EQ(logic._resolveAccessCodeExpiryMs(std::to_string(now / 1000 + 60)), (now / 1000 + 60) * 1000);
    EXPECT_EQ(logic._resolveAccessCodeExpiryMs(now + 5), now + 5);
    EXPECT_EQ(logic._resolveAccessCodeExpiryMs(0), std::nullopt);
    EXPECT_EQ(logic._resolveAccessCodeExpiryMs(-5), std::nullopt);
    EXPECT_EQ(logic._resolveAccessCodeExpiryMs("soon"), std::nullopt);
    EXPECT_EQ(logic._resolveAccessCodeExpiryMs(nullptr), std::nullopt);
}

TEST_F(AccessCodeListsTest, PendingListNamesAndCompletesItsCodes) {
    // The name Laptop and the 45 minutes exist only here; the answer below carries neither for
    // this code.
    logic.setPendingAccessCodes({{"KEPTNAME", "Laptop", nowMs() + 5000, std::nullopt, 45, true, false}});
    // This code is not in the pending list, so its 15 minutes can come only from the remembered
    // codes.
    logic.generatedAccessCodes["KNOWNMIN"] = {"KNOWNMIN", "Pad", nowMs() + 5000, std::nullopt, 15, false, true};
    // Seven entries give four codes: the second KEPTNAME, the one with no time left and the plain
    // string are skipped.
    const Json info = Json::array({
        {{"dynamicCode", "keptname"}, {"expirationRemainder", 60}},
        {{"dynamicCode", "KNOWNMIN"}, {"expirationRemainder", 60}, {"clientName", " Pad "}},
        {{"dynamicCode", "NONAMEXX"}, {"expirationRemainder", "60"}, {"defaultExpirationMinutes", "20"}},
        {{"dynamicCode", "KEPTNAME"}, {"expirationRemainder", 90}},
        {{"dynamicCode", "EXPIREDX"}, {"expirationRemainder", 0}},
        "not an object",
        {{"dynamicCode", "ALIASONE"}, {"expirationRemainder", 60}, {"clientAlias", "Kid"}},
    });
    const std::vector<DeviceAccessCodeModel> codes = logic._parseAccessCodeList(info);
    ASSERT_EQ(codes.size(), 4u);
    // Name, validity and flags come from the known code, the expiry from the first matching entry:
    // 60 s, neither the old 5 s nor the 90 s of the repeat.
    EXPECT_EQ(codes[0], (DeviceAccessCodeModel{"KEPTNAME", "Laptop", nowMs() + 60'000, std::nullopt, 45, true, false}));
    EXPECT_EQ(codes[1], (DeviceAccessCodeModel{"KNOWNMIN", "Pad", nowMs() + 60'000, std::nullopt, 15, false, true}));
    // With no name sent and none known, the third code is called Client3. Its "60" and "20" are
    // read although they are text.
    EXPECT_EQ(codes[2], (DeviceAccessCodeModel{"NONAMEXX", "Client3", nowMs() + 60'000, std::nullopt, 20, false, false}));
    // An alias from the control plane becomes the name and sets both flags. The validity stays
    // unknown, as nothing supplies one.
    EXPECT_EQ(codes[3], (DeviceAccessCodeModel{"ALIASONE", "Kid", nowMs() + 60'000, std::nullopt, std::nullopt, true, true}));
    // Every code with a known validity is remembered for the next list.
    EXPECT_EQ(logic.generatedAccessCodes.count("NONAMEXX"), 1u);
    // Without a validity there is nothing worth remembering.
    EXPECT_EQ(logic.generatedAccessCodes.count("ALIASONE"), 0u);
    // Anything but an array counts as an empty list.
    EXPECT_TRUE(logic._parseAccessCodeList(Json::object()).empty());
}

// Repeats are found after normalizing: abcdefgh and ABCDEFGH are one code, and the first entry's
// trimmed alias wins. The code 1234 is dropped, a missing alias gives an empty name, and the time
// stays 0 because the entries carry none.
TEST_F(AccessCodeListsTest, ExpiredListKeepsTheFirstOfEachCode) {
    const Json info = Json::array({
        {{"dynamicCode", "abcdefgh"}, {"clientAlias", " Kid "}},
        {{"dynamicCode", "ABCDEFGH"}, {"clientAlias", "Again"}},
        {{"dynamicCode", "1234"}},
        {{"dynamicCode", "IJKLMNOP"}},
    });
    EXPECT_EQ(DeviceDetailLogic::_parseExpiredAccessCodeList(info),
              (std::vector<DeviceAccessCodeExpiryNotice>{{"ABCDEFGH", "Kid", 0}, {"IJKLMNOP", "", 0}}));
    EXPECT_TRUE(DeviceDetailLogic::_parseExpiredAccessCodeList(nullptr).empty());
}

}  // namespace
