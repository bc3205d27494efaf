// A network's alias on the stand-in belongs to the client that gave it: every answer
// that names the network to that client names it so, and nobody else's.
#include "standins/control_plane/control_plane_standin.h"
#include "standins/control_plane/in_memory_control_plane.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::Json;

class StandinNetworkAlias : public ::testing::Test {
protected:
    StandinNetworkAlias() {
        plane.addNetwork({.networkId = "net-1", .networkName = "Lumvale demo network"});
        plane.acceptGuestToken("guest-a", "client-a");
        plane.acceptGuestToken("guest-b", "client-b");
    }
    ScriptedReply post(const std::string& token, const std::string& path, const Json& body) {
        return *plane.handle(RecordedRequest{.method = "POST", .path = path, .headers = {{"token", token}},
                                             .body = QByteArray::fromStdString(body.dump()),
                                             .contentType = "application/json"});
    }
    // The network's name in each answer that names it to the holder of `token`.
    std::vector<std::string> namesSeenBy(const std::string& token) {
        const Json id{{"networkId", "net-1"}};
        return {post(token, "/inc/m-lumvale/p/network/v1/connect", id).info.value("networkName", ""),
                post(token, "/inc/m-lumvale/p/network/v1/config", id).info.value("networkName", ""),
                post(token, "/inc/m-lumvale/p/network/v1/list", Json::object()).info.at(0).value("networkName", "")};
    }

    InMemoryControlPlane plane{nullptr};
};

TEST_F(StandinNetworkAlias, NamesTheNetworkByItsAliasToTheClientThatGaveItOnly) {
    namesSeenBy("guest-a");
    namesSeenBy("guest-b");
    ASSERT_EQ(post("guest-a", "/inc/m-lumvale/p/network/v1/alias",
                   {{"networkId", "net-1"}, {"networkAlias", "Home net renamed"}})
                  .code,
              0);
    EXPECT_EQ(namesSeenBy("guest-a"), std::vector<std::string>(3, "Home net renamed")) << "connect, config, list";
    EXPECT_EQ(namesSeenBy("guest-b"), std::vector<std::string>(3, "Lumvale demo network"));
}

}  // namespace
