/*
 * Checks what happens to a failed reply on its way back to the caller: which codes raise a toast,
 * and how a handler can swallow the failure and put another reply in its place. Each test hands an
 * envelope to completeRequest, waits for it and compares the recorded toast events, in order. The
 * fixture is rebuilt for each test, so the recording starts empty.
 */
#include "app/network/_dio/lumvale/tolvar_interceptor.h"

#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using control_plane_test::EnglishTexts;
using control_plane_test::RecordingToasts;
using control_plane_test::StoredTokens;

class UIinterceptorTest : public ::testing::Test {
protected:
    // No reply is attached, so the envelope counts as failed whatever code it is given.
    static BaseResponse<base::Json> failure(std::int64_t code) {
        BaseResponse<base::Json> envelope;
        envelope.code = code;
        return envelope;
    }

    EnglishTexts texts;
    RecordingToasts toasts;
    HeadlessShell headless;
    StoredTokens tokens;
    std::shared_ptr<AppStorage> storage = storage_test::memoryAppStorage();
    test::UnknownNames names;
    test::ApiRouting routing{storage->network(), names};
    LoganHttpRecorder httpLog;
    // Stays last because it is built from the members above: members are initialised in
    // declaration order and destroyed in reverse, so what it refers to must be declared earlier.
    ControlPlaneContext context{
        tokens, *storage, nullptr, ShellPorts{toasts, headless, headless, texts, headless}, routing.known,
        routing.bypass, httpLog};
};

TEST_F(UIinterceptorTest, ListsTheSixCodesItShowsItself) {
    std::vector<std::pair<std::int64_t, std::string>> listed;
    for (const ErrorInfo& e : TolvarErrors::allErrors(texts)) {
        listed.emplace_back(e.code, e.message);
        EXPECT_TRUE(e.flag);
    }
    // The comparison covers order as well as content. Two different codes share the text "Token
    // Invalid".
    EXPECT_EQ(listed, (std::vector<std::pair<std::int64_t, std::string>>{
                          {-1010, "Account Login Elsewhere"},
                          {-1002, "Token Invalid"},
                          {10000002, "Token Invalid"},
                          {-2009, "Email verification code has expired"},
                          {-2011, "2FA code error"},
                          {-2022, "Verification code error attempts exceeded the limit"}}));
}

TEST_F(UIinterceptorTest, ToastsOnlyListedCodesOfUnhandledFailures) {
    TolvarInterceptor interceptor(context, nullptr);
    test::await(interceptor.completeRequest(failure(-2022)));
    test::await(interceptor.completeRequest(failure(50003225)));
    // Each completed request records a "close". Code -2022 is listed and adds its failure text,
    // while 50003225 is not listed and adds nothing, which gives three events for two requests.
    EXPECT_EQ(toasts.events, (std::vector<std::string>{
                                 "close", "failure:Verification code error attempts exceeded the limit", "close"}));
}

// Handles every failure and hands back a reply carrying a payload.
class Repeating : public TolvarInterceptor {
public:
    using TolvarInterceptor::TolvarInterceptor;

    // Calls replace before returning true: the first supplies the new reply, the second marks the
    // failure as handled. The payload is passed on as untyped JSON.
    base::Future<bool> interceptorShowError(const ResponseEnvelope&, const Replace& replace) override {
        HttpResponse again;
        again.statusCode = 200;
        again.data = {{"code", 0}, {"msg", "again"}, {"info", "second"}};
        replace(readTolvarEnvelope(again));
        co_return true;
    }
};

// Code -1002 is on the list and would be toasted if unhandled, so the lone "close" shows that
// returning true suppresses the toast. The text "second" must also arrive as a std::string.
TEST_F(UIinterceptorTest, AHandledFailureIsNotToastedAndItsReplacementIsTyped) {
    Repeating interceptor(context, nullptr);
    const BaseResponse<std::string> result = test::await(interceptor.completeRequest(BaseResponse<std::string>(
        [] {
            BaseResponse<std::string> e;
            e.code = -1002;
            return e;
        }())));
    EXPECT_TRUE(result.successed());
    EXPECT_EQ(result.msg, "again");
    EXPECT_EQ(result.data, "second");
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"close"}));
}

}  // namespace
