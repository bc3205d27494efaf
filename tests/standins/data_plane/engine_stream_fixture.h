#pragma once
// The engine stand-in over the real engine, connected to the application's
// engine stream as a session has it: the application's local gRPC server,
// every message the engine sends, and the configuration update client that
// writes to it.
#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/run_loop.h"

#include <algorithm>
#include <vector>

namespace test {

class EngineOnTheStream : public DataPlaneFixture {
protected:
    // Starts the engine with `text` and waits for its capabilities.
    void connectEngine(const std::string& text) {
        const int port = await(server.startGrpcServer([](const lumvale::ChatMessage&) {}));
        engine->engineStart(text, port);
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

}  // namespace test
