#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "standins/data_plane/uapi_client.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/run_loop.h"

#include <algorithm>

namespace test {
namespace {

using lumvale::GrpcConfigUpdateScope;

// The engine stand-in over the real engine, connected to the application's
// engine stream, as a session has it.
class EngineRefusal : public DataPlaneFixture {
protected:
    void connectEngine() {
        const int port = await(server.startGrpcServer([](const lumvale::ChatMessage&) {}));
        engine->engineStart(startText(), port);
        ASSERT_EQ(engine->dataPlaneError(), "");
        ASSERT_TRUE(runUntil([&] {
            return std::any_of(received.begin(), received.end(),
                               [](const lumvale::ChatMessage& m) { return m.type == "capabilities"; });
        }));
    }

    lumvale::LinuxStreamOwnerLookup owners;
    ManualInterrupt interrupt;
    lumvale::LocalGrpcServer server{base::clock(), [](const std::string&) {}, owners, interrupt};
    std::vector<lumvale::ChatMessage> received;
    base::StreamSubscription listening =
        server.messages().listen([this](const lumvale::ChatMessage& m) { received.push_back(m); });
    lumvale::GrpcConfigRequestIds ids;
    lumvale::GrpcConfigUpdateClient client{
        server.messages(),
        [this](std::int64_t id, std::string type, std::string text) {
            return server.sendTypedMessageToClients(id, type, text);
        },
        ids, base::Duration(3000), base::clock()};
};

// The real engine applies every line before the one it refuses; the stand-in
// answers with the engine's errno and puts model and engine back as they were.
TEST_F(EngineRefusal, AnswersTheEnginesErrnoAndKeepsBothAtTheirPreviousState) {
    connectEngine();
    const std::string modelBefore = engine->runtimeConfigurationText();
    // A name where the engine takes only an address: the model accepts it, the engine does not.
    const std::string refused = "public_key=" + device->keys().publicHex +
                                "\nreplace_allowed_ips=true\nallowed_ip=10.99.0.0/24\nendpoint=gateway.invalid:51820\n";
    const auto result = await(client.apply(1734200000000, GrpcConfigUpdateScope::full, refused));

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorCode, "INVALID_CONFIG");
    EXPECT_EQ(result.errorMessage, "errno=-22");
    EXPECT_EQ(engine->configVersion(), 0);
    const std::string model = engine->runtimeConfigurationText();
    EXPECT_NE(model.find("allowed_ip=10.77.0.0/24\n"), std::string::npos) << model;
    EXPECT_EQ(model.find("10.99.0.0"), std::string::npos) << model;
    const std::string real = lumvale::standin::uapiGet(tunnel->socketPath());
    EXPECT_NE(real.find("allowed_ip=10.77.0.0/24\n"), std::string::npos) << real;
    EXPECT_EQ(real.find("10.99.0.0"), std::string::npos) << real;
    EXPECT_NE(real.find("endpoint=" + device->endpoint() + "\n"), std::string::npos) << real;
}

}  // namespace
}  // namespace test
