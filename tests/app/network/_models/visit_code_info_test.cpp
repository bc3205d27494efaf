/*
 * Checks the lenient reading of a visit code result, where a value that cannot be converted leaves
 * its member empty and nothing throws. Written results have a fixed set of keys and read back as
 * equal records.
 */
#include "app/network/_models/visit_code_info.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumvale;

namespace {

using base::Json;

TEST(VisitCodeInfo, LenientValues) {
    // The expected values are in member order: verifyResult, planExpired, lockTime,
    // deviceLimitExceeded, networkId. Texts are trimmed and flags ignore letter case, so "TRUE "
    // is true. A number is false only at zero, so 2.5 counts as true. A lock time of 12.9 is cut
    // to 12, but the text "12.5" gives none because a text must be an integer.
    const struct {
        const char* json;
        VisitCodeInfo expected;
    } cases[] = {
        {R"({"verifyResult": "TRUE ", "planExpired": 0, "lockTime": "120", "networkId": 42})",
         {true, false, 120, std::nullopt, "42"}},
        {R"({"verifyResult": " 1", "planExpired": "False", "deviceLimitExceeded": 2.5, "lockTime": 12.9})",
         {true, false, 12, true, std::nullopt}},
        {R"({"verifyResult": "0", "planExpired": true, "deviceLimitExceeded": 0.0, "lockTime": " -7 "})",
         {false, true, -7, false, std::nullopt}},
        {R"({"verifyResult": "yes", "planExpired": [], "deviceLimitExceeded": null, "lockTime": "12.5",
             "networkId": " n-1 "})",
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "n-1"}},
        {R"({"lockTime": true, "networkId": null})", {}},
        {R"({"lockTime": {}, "networkId": true})", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "true"}},
    };
    for (const auto& c : cases) EXPECT_EQ(VisitCodeInfo::fromJson(Json::parse(c.json)), c.expected) << c.json;
}

TEST(VisitCodeInfo, NoObjectGivesAnEmptyResultAndWritingKeepsTheFiveKeys) {
    // Null and an array are treated like an object without keys instead of being refused.
    EXPECT_EQ(VisitCodeInfo::fromJson(Json()), VisitCodeInfo{});
    EXPECT_EQ(VisitCodeInfo::fromJson(Json::array()), VisitCodeInfo{});
    EXPECT_EQ(VisitCodeInfo{}.toJson().dump(),
              R"({"verifyResult":null,"planExpired":null,"lockTime":null,"deviceLimitExceeded":null,"networkId":null})");
    const VisitCodeInfo info{true, false, 120, true, "42"};
    EXPECT_EQ(VisitCodeInfo::fromJson(info.toJson()), info);
}

}  // namespace
