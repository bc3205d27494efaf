/*
 * Drives an event channel from both ends over one messenger pair and checks what the listening end
 * sees. The producer end passes a listen to a scripted handler, which keeps the sink it is given;
 * the test pushes events through that sink and a recorder on the other end collects them. Delivery
 * needs the run loop to turn, so a test waits for a condition or a future before it compares. The
 * usual order is to set the handler, subscribe, listen and then push.
 */
#include "engine/event_channel.h"

#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr char kEventChannel[] = "test/events";

// Keeps the sink so the test can push events; refuses a listen when told to.
class ScriptedStreamHandler : public StreamHandler {
public:
    // The arguments are recorded before the refusal is decided, so a refused listen still shows in
    // `listens`. On a refusal the sink is not kept and goes away with `events`.
    std::optional<StreamHandlerError> onListen(const EncodableValue& arguments,
                                               std::unique_ptr<EventSink> events) override {
        listens.push_back(arguments);
        if (refuse) return StreamHandlerError{"denied", "not now", EncodableValue(int32_t{3})};
        sink = std::move(events);
        return std::nullopt;
    }
    std::optional<StreamHandlerError> onCancel(const EncodableValue& arguments) override {
        cancels.push_back(arguments);
        return std::nullopt;
    }

    bool refuse = false;
    // Null until a listen is accepted, so a test awaits app.listen() before it uses the sink. A
    // later accepted listen replaces it.
    std::unique_ptr<EventSink> sink;
    std::vector<EncodableValue> listens;
    std::vector<EncodableValue> cancels;
};

struct Received {
    std::vector<EncodableValue> events;
    std::vector<std::string> errors;
    bool done = false;
};

class EventChannelTest : public ::testing::Test {
protected:
    // The callbacks hold `received` by reference, so it has to outlive the subscription; the tests
    // declare it first for that. An error is kept as code:message, such as stage_failed:lost, with
    // nothing after the colon when there is no message.
    base::StreamSubscription record(Received& received) {
        return app.events().listen([&](const EncodableValue& event) { received.events.push_back(event); },
                                   [&](std::exception_ptr error) {
                                       try {
                                           std::rethrow_exception(error);
                                       } catch (const PlatformException& e) {
                                           received.errors.push_back(e.code() + ":" + e.message().value_or(""));
                                       }
                                   },
                                   [&] { received.done = true; });
    }

    // Declared ahead of both channels because they are built from its two sides.
    MessengerPair messengers;
    std::shared_ptr<ScriptedStreamHandler> handler = std::make_shared<ScriptedStreamHandler>();
    EventChannel producer{messengers.platform(), kEventChannel};
    EventChannel app{messengers.application(), kEventChannel};
};

TEST_F(EventChannelTest, EventsAndErrorsArriveInOrderUntilTheEndOfTheStream) {
    producer.setStreamHandler(handler);
    Received received;
    auto subscription = record(received);
    test::await(app.listen("args"));
    ASSERT_EQ(handler->listens, std::vector<EncodableValue>{EncodableValue("args")});

    handler->sink->success("connecting");
    handler->sink->error("stage_failed", "lost");
    handler->sink->success(EncodableMap{{"stage", "connected"}, {"operationId", "vpn-start-1"}});
    handler->sink->endOfStream();
    // The stream has already ended here, so this value must not be among the events compared
    // below.
    handler->sink->success("after the end");
    ASSERT_TRUE(test::runUntil([&] { return received.done; }));

    EXPECT_EQ(received.events,
              (std::vector<EncodableValue>{
                  "connecting", EncodableMap{{"stage", "connected"}, {"operationId", "vpn-start-1"}}}));
    EXPECT_EQ(received.errors, std::vector<std::string>{"stage_failed:lost"});
}

TEST_F(EventChannelTest, ARefusedListenFailsWithTheProducersError) {
    handler->refuse = true;
    producer.setStreamHandler(handler);
    const auto listened = app.listen();
    ASSERT_TRUE(test::runUntilComplete(listened));
    try {
        listened.result();
        FAIL() << "expected a PlatformException";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "denied");
        EXPECT_EQ(e.details(), EncodableValue(int32_t{3}));
    }
}

TEST_F(EventChannelTest, CancelStopsTheEventsAndTellsTheProducer) {
    producer.setStreamHandler(handler);
    Received received;
    auto subscription = record(received);
    test::await(app.listen());
    handler->sink->success(int32_t{1});
    // Waits for event 1 to arrive, so that the cancel cannot overtake it.
    ASSERT_TRUE(test::runUntil([&] { return received.events.size() == 1; }));

    test::await(app.cancel("bye"));
    EXPECT_EQ(handler->cancels, std::vector<EncodableValue>{EncodableValue("bye")});
    // The handler still holds its sink after the cancel, which lets the test push late.
    handler->sink->success(int32_t{2});
    // A round trip on the channel lets anything still in flight arrive first.
    test::await(app.listen());
    EXPECT_EQ(received.events, std::vector<EncodableValue>{EncodableValue(int32_t{1})});
}

TEST_F(EventChannelTest, CancellingWithoutAListenerIsAnError) {
    producer.setStreamHandler(handler);
    const auto cancelled = app.cancel();
    ASSERT_TRUE(test::runUntilComplete(cancelled));
    EXPECT_THROW(cancelled.result(), PlatformException);
    // The call fails without reaching the handler's onCancel.
    EXPECT_TRUE(handler->cancels.empty());
}

}  // namespace
}  // namespace engine
