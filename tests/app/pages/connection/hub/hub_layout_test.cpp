// The connected page's display rules: the height rule, and the exit IP as the card shows it.
#include "app/pages/connection/hub/layout/hub_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumvale {
namespace {

// Runs two display rules over tables of inputs and compares the results exactly. A spacing row
// passes a notice flag and a height to resolveHubConnectedDesktopSpacing. An address row goes
// through resolveHubNetworkIpDisplay, and a value found there goes on into maskHubNetworkIp.
struct SpacingCase {
    const char* name;
    bool hasNotice;
    // No value and infinity both mean an unbounded page, for which the table expects the full
    // spacing.
    std::optional<double> height;
    HubConnectedDesktopSpacing expected;
};

class HubSpacingTest : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(HubSpacingTest, TakesTheOverflowInItsOrderDownToTheMinimums) {
    const SpacingCase& c = GetParam();
    const HubConnectedDesktopSpacing spacing = resolveHubConnectedDesktopSpacing(c.hasNotice, c.height);
    EXPECT_EQ(spacing.statusNoticeTop, c.expected.statusNoticeTop);
    EXPECT_EQ(spacing.ringBottom, c.expected.ringBottom);
}

// Without a notice the full spacing is 16 and 16, which still holds at 480. At 460 the page is 26
// below the exact fit of 486: 18 is taken elsewhere and the ring bottom gives the other 8, while
// the top gap stays at 16. Tiny heights stop at 4 and 0. With a notice the top gap starts from 8.
INSTANTIATE_TEST_SUITE_P(
    Heights, HubSpacingTest,
    ::testing::Values(SpacingCase{"NoNoticeExactFit", false, 486, {16, 16}},
                      SpacingCase{"NoNoticeAllowanceAndGapTakeSix", false, 480, {16, 16}},
                      SpacingCase{"NoNoticeRingBottomGivesEight", false, 460, {16, 8}},
                      SpacingCase{"NoNoticeFarTooSmall", false, 100, {4, 0}},
                      SpacingCase{"NoticeReachesTheMinimums", true, 470, {4, 0}},
                      SpacingCase{"NoticeMuchSmallerSameResult", true, 200, {4, 0}},
                      SpacingCase{"NoticeTallerThanNeeded", true, 900, {8, 16}},
                      SpacingCase{"NoNoticeUnbounded", false, std::nullopt, {16, 16}},
                      SpacingCase{"NoticeUnbounded", true, std::numeric_limits<double>::infinity(), {8, 16}}),
    [](const ::testing::TestParamInfo<SpacingCase>& info) { return std::string(info.param.name); });

struct IpCase {
    const char* name;
    const char* ip;
    bool loading;
    // The display's value, or none while obtaining.
    std::optional<const char*> value;
    // Not read when value is empty, because the test returns before masking.
    const char* masked;  // of the value
};

class HubIpTest : public ::testing::TestWithParam<IpCase> {};

TEST_P(HubIpTest, ShowsAndMasksTheExitIp) {
    const IpCase& c = GetParam();
    const HubNetworkIpDisplay display = resolveHubNetworkIpDisplay(QString::fromUtf8(c.ip), c.loading);
    EXPECT_EQ(display.labelKey, QStringLiteral("connection_public_ip"));
    EXPECT_EQ(display.isObtaining, !c.value.has_value());
    // A row without a value ends here, since the dereferences below need one.
    if (!c.value) {
        EXPECT_EQ(display.placeholderKey, QStringLiteral("connection_hub_obtaining"));
        EXPECT_FALSE(display.value);
        return;
    }
    EXPECT_FALSE(display.placeholderKey);
    EXPECT_EQ(display.value, QString::fromUtf8(*c.value));
    EXPECT_EQ(maskHubNetworkIp(*display.value), QString::fromUtf8(c.masked));
}

// Masking keeps the first and last parts of a valid dotted IPv4 address. A part of 255 is still
// accepted, while 256 hides the whole address. The display value itself is only trimmed, so
// malformed text is still shown as it came. A blank address gives -- when nothing is loading, and
// masking leaves that unchanged.
INSTANTIATE_TEST_SUITE_P(
    Addresses, HubIpTest,
    ::testing::Values(IpCase{"Ipv4", "203.0.113.7", false, "203.0.113.7", "203 *** *** 7"},
                      IpCase{"Trimmed", "  10.0.0.255 \n", false, "10.0.0.255", "10 *** *** 255"},
                      IpCase{"KnownAddressStaysWhileLoading", "198.51.100.20", true, "198.51.100.20", "198 *** *** 20"},
                      IpCase{"PartAbove255", "203.0.113.256", false, "203.0.113.256", "*** *** *** ***"},
                      IpCase{"FourDigitPart", "203.0.0113.7", false, "203.0.0113.7", "*** *** *** ***"},
                      IpCase{"Letter", "203.0.11a.7", false, "203.0.11a.7", "*** *** *** ***"},
                      IpCase{"EmptyPart", "203..113.7", false, "203..113.7", "*** *** *** ***"},
                      IpCase{"ThreeParts", "203.0.113", false, "203.0.113", "*** *** *** ***"},
                      IpCase{"Ipv6", "2001:db8::1", false, "2001:db8::1", "*** *** *** ***"},
                      IpCase{"NonAsciiDigits", "٢٠٣.0.113.7", false, "٢٠٣.0.113.7", "*** *** *** ***"},
                      IpCase{"EmptyNotLoading", " ", false, "--", "--"},
                      IpCase{"EmptyWhileLoadingIsObtaining", "", true, std::nullopt, ""}),
    [](const ::testing::TestParamInfo<IpCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
