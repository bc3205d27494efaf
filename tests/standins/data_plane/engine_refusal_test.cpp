#include "standins/data_plane/uapi_client.h"
#include "tests/standins/data_plane/engine_stream_fixture.h"

namespace test {
namespace {

using lumvale::GrpcConfigUpdateScope;

using EngineRefusal = EngineOnTheStream;

// The real engine applies every line before the one it refuses; the stand-in
// answers with the engine's errno and puts model and engine back as they were.
TEST_F(EngineRefusal, AnswersTheEnginesErrnoAndKeepsBothAtTheirPreviousState) {
    connectEngine(startText());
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
    EXPECT_NE(real.find("endpoint=" + relay->endpoint() + "\n"), std::string::npos) << real;
}

}  // namespace
}  // namespace test
