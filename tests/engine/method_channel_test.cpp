/*
 * Checks what a caller on one end of a method channel gets back when the handler on the other end
 * answers, fails, declines, stays silent, answers twice or answers late. A call is encoded,
 * carried over the messenger pair on a later loop turn and handed to the handler, whose result
 * object brings the reply back into the caller's future. Misuse of a result object goes to the
 * fault reporter, which the fixture gathers into `faults`. Two tests replace one channel end with
 * raw bytes on the messenger, to reach the decoding errors.
 */
#include "engine/method_channel.h"

#include "tests/engine/channel_harness.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr char kChannel[] = "test/methods";

class MethodChannelTest : public ::testing::Test {
protected:
    MessengerPair messengers;
    std::vector<std::string> faults;
    MethodChannel app{messengers.application(), kChannel};

    MethodChannelTest() {
        messengers.setFaultReporter([this](const std::string& fault) { faults.push_back(fault); });
    }
};

using test::rethrowFailure;

TEST_F(MethodChannelTest, CallerGetsTheValueTheErrorOrNotImplemented) {
    MethodChannel host(messengers.platform(), kChannel);
    host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "echo") {
            result->success(call.arguments);
        } else if (call.method == "fail") {
            result->error("bad_thing", "it broke", EncodableMap{{"errno", int32_t{5}}});
        } else {
            result->notImplemented();
        }
    });

    // 2^40 does not fit in 32 bits, and the inner list mixes a double with a string, so the echo
    // covers nested values of several types.
    const EncodableValue arguments(EncodableMap{{"z", int64_t{1} << 40}, {"a", EncodableList{1.5, "x"}}});
    EXPECT_EQ(test::await(app.invokeMethod("echo", arguments)), arguments);

    try {
        rethrowFailure(app.invokeMethod("fail"));
        FAIL() << "expected a PlatformException";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "bad_thing");
        EXPECT_EQ(e.message(), "it broke");
        EXPECT_EQ(e.details(), EncodableValue(EncodableMap{{"errno", int32_t{5}}}));
    }

    EXPECT_THROW(rethrowFailure(app.invokeMethod("unknown")), MissingPluginException);
    EXPECT_TRUE(faults.empty());
}

// The same call is made before a host exists, while one handles it and after it is gone:
// destroying the MethodChannel also takes its handler out of use.
TEST_F(MethodChannelTest, AChannelWithoutHandlerOrAReleasedOneIsNotImplemented) {
    EXPECT_THROW(rethrowFailure(app.invokeMethod("anything")), MissingPluginException);

    auto host = std::make_unique<MethodChannel>(messengers.platform(), kChannel);
    host->setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->success(); });
    EXPECT_EQ(test::await(app.invokeMethod("anything")), EncodableValue());
    host.reset();
    EXPECT_THROW(rethrowFailure(app.invokeMethod("anything")), MissingPluginException);
}

TEST_F(MethodChannelTest, CallsAreDeliveredOnALaterTurnNeverInline) {
    MethodChannel host(messengers.platform(), kChannel);
    int handled = 0;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        ++handled;
        result->success(int32_t{handled});
    });
    const auto first = app.invokeMethod("count");
    const auto second = app.invokeMethod("count");
    // Both calls are under way but the loop has not turned, so the handler has not run. The
    // replies 1 and 2 then show that calls are handled in the order they were made.
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(test::await(first), EncodableValue(int32_t{1}));
    EXPECT_EQ(test::await(second), EncodableValue(int32_t{2}));
}

TEST_F(MethodChannelTest, ASecondAnswerIsReportedAndIgnored) {
    MethodChannel host(messengers.platform(), kChannel);
    host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        result->success("first");
        // The caller keeps the first reply; this one ends up as the single entry in `faults`.
        result->error("late", "second answer");
    });
    EXPECT_EQ(test::await(app.invokeMethod("twice")), EncodableValue("first"));
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("answered a message twice"), std::string::npos);
}

TEST_F(MethodChannelTest, AMissingAnswerIsReportedAndFailsTheCaller) {
    MethodChannel host(messengers.platform(), kChannel);
    // The unused result object is destroyed when the lambda returns, with no answer given.
    host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
    EXPECT_THROW(rethrowFailure(app.invokeMethod("dropped")), UnansweredCallException);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("did not answer"), std::string::npos);
}

TEST_F(MethodChannelTest, AnAnswerMayComeLater) {
    MethodChannel host(messengers.platform(), kChannel);
    std::unique_ptr<MethodResult> pending;
    // Moving the result out keeps it alive past the handler's return, so the call counts as
    // pending and not as unanswered.
    host.setMethodCallHandler(
        [&](const MethodCall&, std::unique_ptr<MethodResult> result) { pending = std::move(result); });
    const auto reply = app.invokeMethod("slow");
    ASSERT_TRUE(test::runUntil([&] { return pending != nullptr; }));
    EXPECT_FALSE(reply.isCompleted());
    pending->success(true);
    EXPECT_EQ(test::await(reply), EncodableValue(true));
    EXPECT_TRUE(faults.empty());
}

TEST_F(MethodChannelTest, BytesThatAreNoMethodCallGetAClearError) {
    MethodChannel host(messengers.platform(), kChannel);
    bool called = false;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        called = true;
        result->success();
    });
    base::Completer<EncodableValue> reply;
    // 7 announces a string and 9 its size, but one byte follows, so the host cannot decode a call.
    // The lambda works on a copy of the completer that completes the same future, and it carries a
    // decoding exception there for the checks below.
    messengers.application().send(kChannel, {7, 9, 'x'}, [reply](std::optional<ByteBuffer> bytes) mutable {
        try {
            reply.complete(StandardMethodCodec::instance().decodeEnvelope(bytes.value()));
        } catch (...) {
            reply.completeError(std::current_exception());
        }
    });
    try {
        rethrowFailure(reply.future());
        FAIL() << "expected a PlatformException";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "malformed_call");
    }
    EXPECT_FALSE(called);
}

TEST_F(MethodChannelTest, AMalformedReplyFailsTheCallerWithADecodeError) {
    // 0 opens a success envelope, then 7, 4 announces a four-byte string that does not follow, so
    // decoding fails on the caller's side.
    messengers.platform().setMessageHandler(kChannel, [](ByteBuffer, BinaryReply reply) { reply.send({0, 7, 4}); });
    EXPECT_THROW(rethrowFailure(app.invokeMethod("anything")), CodecError);
}

}  // namespace
}  // namespace engine
