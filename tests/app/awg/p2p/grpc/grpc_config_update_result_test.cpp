#include "app/awg/p2p/grpc/grpc_config_update_client.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

struct RejectionCase {
    std::string name;
    bool success;
    std::string code;
    bool rejectedWithoutWrite;
};

class RejectedWithoutWrite : public testing::TestWithParam<RejectionCase> {};

TEST_P(RejectedWithoutWrite, HoldsExactlyForTheFiveCodes) {
    GrpcConfigUpdateResult result;
    result.success = GetParam().success;
    result.errorCode = GetParam().code;
    EXPECT_EQ(result.rejectedWithoutWrite(), GetParam().rejectedWithoutWrite);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RejectedWithoutWrite,
    testing::Values(RejectionCase{"ConfigNotSent", false, "CONFIG_NOT_SENT", true},
                    RejectionCase{"StaleLowerCase", false, "stale_config_version", true},
                    RejectionCase{"InvalidRequest", false, "INVALID_REQUEST", true},
                    RejectionCase{"InvalidUpdateScope", false, "INVALID_UPDATE_SCOPE", true},
                    RejectionCase{"InvalidConfig", false, "INVALID_CONFIG", true},
                    RejectionCase{"AckTimeout", false, "ACK_TIMEOUT", false},
                    RejectionCase{"SendFailed", false, "SEND_FAILED", false},
                    RejectionCase{"EngineOwnCode", false, "DEVICE_BUSY", false},
                    RejectionCase{"SuccessWithCode", true, "INVALID_CONFIG", false}),
    [](const testing::TestParamInfo<RejectionCase>& info) { return info.param.name; });

TEST(GrpcConfigRequestIds, WrapToOneNeverZero) {
    GrpcConfigRequestIds fresh;
    EXPECT_EQ(fresh.next(), 1);
    EXPECT_EQ(fresh.next(), 2);
    GrpcConfigRequestIds atTheTop(2'147'483'646);
    EXPECT_EQ(atTheTop.next(), 2'147'483'647);
    EXPECT_EQ(atTheTop.next(), 1);
}

// An answer to request 9 as the engine would send it, with `body` as its text.
ChatMessage answer(const std::string& body, std::int64_t id = 9) {
    return ChatMessage{chatEnvelope(id, "configuration_result", body), "configuration_result"};
}

struct AnswerCase {
    std::string name;
    ChatMessage message;
    std::optional<GrpcConfigUpdateResult> expected;
};

GrpcConfigUpdateResult expectedResult(bool success, std::optional<std::int64_t> current, std::string code,
                                      std::string message) {
    return GrpcConfigUpdateResult{success, 1734200000000, current, std::move(code), std::move(message)};
}

class ConfigurationAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ConfigurationAnswer, IsMatchedByIdAndVersion) {
    EXPECT_EQ(GrpcConfigUpdateClient::parseResult(GetParam().message, 9, 1734200000000), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConfigurationAnswer,
    testing::Values(
        AnswerCase{"Success",
                   answer(R"({"configVersion":1734200000000,"currentConfigVersion":1734200000000,"success":true,)"
                          R"("sessionId":"s","errorCode":"","errorMessage":""})"),
                   expectedResult(true, 1734200000000, "", "")},
        AnswerCase{"StaleWithCurrentVersion",
                   answer(R"({"configVersion":1734200000000,"currentConfigVersion":1734200000005.7,"success":false,)"
                          R"("errorCode":"STALE_CONFIG_VERSION"})"),
                   expectedResult(false, 1734200000005, "STALE_CONFIG_VERSION", "")},
        AnswerCase{"SuccessAsText", answer(R"({"configVersion":1734200000000,"success":"true","errorCode":"E"})"),
                   expectedResult(false, std::nullopt, "E", "")},
        AnswerCase{"WithoutSuccess", answer(R"({"configVersion":1734200000000,"currentConfigVersion":"7"})"),
                   expectedResult(false, std::nullopt, "", "")},
        AnswerCase{"OtherVersion", answer(R"({"configVersion":1734199999999,"success":true})"), std::nullopt},
        AnswerCase{"OtherId", answer(R"({"configVersion":1734200000000,"success":true})", 10), std::nullopt},
        AnswerCase{"SessionIdNotText", answer(R"({"configVersion":1734200000000,"success":true,"sessionId":1})"),
                   std::nullopt},
        AnswerCase{"ErrorCodeNotText", answer(R"({"configVersion":1734200000000,"errorCode":5})"), std::nullopt},
        AnswerCase{"TextNotJson", answer("{"), std::nullopt},
        AnswerCase{"OtherType", ChatMessage{chatEnvelope(9, "callback", R"({"configVersion":1734200000000})"),
                                            "callback"},
                   std::nullopt}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lumvale
