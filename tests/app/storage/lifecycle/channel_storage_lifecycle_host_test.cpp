/*
 * Checks how ChannelStorageLifecycleHost turns the replies on a method channel into values or
 * exceptions, and how StoragePlatformBridge uses it. A pair of messengers joins the two ends in
 * one process: the test's handler on the platform end plays the host, and the object under test
 * asks from the application end. A test sets the handler first and then awaits a call.
 */
#include "app/storage/lifecycle/channel_storage_lifecycle_host.h"

#include "app/storage/lifecycle/storage_platform_bridge.h"
#include "engine/platform_exception.h"
#include "tests/support/closed_log.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumvale;

namespace {

using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodResult;

class ChannelStorageLifecycleHostTest : public testing::Test {
protected:
    engine::MessengerPair messengers;
    // Both ends must use the same channel name, or the calls would not reach the handler. The
    // messengers are declared first because the channel and the host are built from them.
    engine::MethodChannel hostChannel{messengers.platform(), ChannelStorageLifecycleHost::kChannelName};
    ChannelStorageLifecycleHost host{messengers.application()};

    // The host answers every call with `answer`.
    void answerWith(std::function<void(MethodResult&)> answer) {
        hostChannel.setMethodCallHandler(
            [answer](const MethodCall&, std::unique_ptr<MethodResult> result) { answer(*result); });
    }
};

TEST_F(ChannelStorageLifecycleHostTest, ReadsTheHostsAnswerToInstallationPath) {
    std::string asked;
    hostChannel.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        asked = call.method;
        result->success(EncodableValue("/home/u/.local/share/Lumvale/storage/installation"));
    });
    EXPECT_EQ(test::await(host.installationPath()), "/home/u/.local/share/Lumvale/storage/installation");
    EXPECT_EQ(asked, "installationPath");
    // A success without a value is a valid answer and gives no path, not an error.
    answerWith([](MethodResult& r) { r.success(); });
    EXPECT_EQ(test::await(host.installationPath()), std::nullopt);
}

// A host that answers badly and a host that is not there must stay apart. An error reply, a number
// or a list gives StorageHostAnswerError, while notImplemented() or no handler gives
// MissingPluginException.
TEST_F(ChannelStorageLifecycleHostTest, ErrorsAndOddAnswersAreTheHostsAnswerButMissingHandlersAreNot) {
    const std::function<void(MethodResult&)> hostAnswers[] = {
        [](MethodResult& r) { r.error("storage_path", "Unable to create storage directory (win32=5)"); },
        [](MethodResult& r) { r.success(EncodableValue(int32_t{7})); },
        [](MethodResult& r) { r.success(EncodableValue(engine::EncodableList{EncodableValue("a")})); },
    };
    for (const auto& answer : hostAnswers) {
        answerWith(answer);
        EXPECT_THROW(test::await(host.installationPath()), StorageHostAnswerError);
    }
    answerWith([](MethodResult& r) { r.error("busy"); });
    EXPECT_THROW(test::await(host.clearPlatformResidue()), StorageHostAnswerError);

    answerWith([](MethodResult& r) { r.notImplemented(); });
    EXPECT_THROW(test::await(host.installationPath()), engine::MissingPluginException);
    // An empty handler takes the earlier one away, so nobody answers on the channel.
    hostChannel.setMethodCallHandler({});
    EXPECT_THROW(test::await(host.clearPlatformResidue()), engine::MissingPluginException);
}

TEST_F(ChannelStorageLifecycleHostTest, TheBridgeFallsBackOnTheHostsErrorAndClearsResidueThroughTheChannel) {
    test::LogHome home;
    std::vector<std::string> calls;
    hostChannel.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        calls.push_back(call.method);
        if (call.method == "installationPath") {
            result->error("storage_path", "Unable to create storage directory (win32=5)");
        } else {
            result->success();
        }
    });
    // The bridge gets its own host on the same messengers, so its calls reach the handler above.
    StoragePlatformBridge bridge(std::make_shared<ChannelStorageLifecycleHost>(messengers.application()));
    EXPECT_EQ(test::await(bridge.installationDirectory()), StoragePlatformBridge::fallbackInstallationDirectory());
    test::await(bridge.clearPlatformResidue());
    // The refused path is asked for once, without a second try, and the failure does not keep the
    // later call from going out.
    EXPECT_EQ(calls, (std::vector<std::string>{"installationPath", "clearPlatformResidue"}));
}

}  // namespace
