/*
 * Calls the repository's methods against a scripted control plane and checks the request that
 * arrives and the envelope that comes back. A table pairs a path with a deferred call, so the
 * reply can be scripted before the request leaves. A second test joins a network and reads the
 * time limits off the request behind the joined list.
 */
#include "app/network/session/network_repository.h"

#include "tests/app/network/servers/network/service_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumvale {
namespace {

using service_test::ServiceFixture;

// Each call against the control-plane stand-in over TLS, through the real guest service.
class NetworkRepositoryTest : public ServiceFixture {
protected:
    NetworkRepository repository{app.sdwan};
};

// The calls return responses with different payload types. Reducing them to the common envelope
// lets them share one table, at the cost of the typed data. The future is taken by value so that
// it lives in the coroutine's frame while awaited.
template <class T>
base::Future<ResponseEnvelope> envelopeOf(base::Future<BaseResponse<T>> call) {
    const base::Future<BaseResponse<T>> pending = std::move(call);
    co_return co_await pending;
}

TEST_F(NetworkRepositoryTest, EachCallReachesItsPathAndAnswersTheEnvelopeUnchanged) {
    holdGuestToken();
    struct Case {
        const char* path;
        // A function and not a ready future, because the request must not start until its reply
        // has been scripted in the loop.
        std::function<base::Future<ResponseEnvelope>()> call;
        base::Json body;  // members the body must hold; null: no body
        std::vector<std::pair<std::string, std::string>> query;
    };
    const Case cases[] = {
        {"/inc/m-lumvale/p/network/v1/connect", [&] { return envelopeOf(repository.connectNetwork("net-7", "001")); },
         {{"networkId", "net-7"}, {"proxyMode", "001"}}, {}},
        {SdwanService::kAccessCodePath, [&] { return envelopeOf(repository.visitByCode("ABCDEFGH")); },
         {{"code", "ABCDEFGH"}}, {}},
        {"/inc/m-lumvale/p/network/v1/config", [&] { return envelopeOf(repository.getCurrentNetworkInfo("net-7")); },
         {{"networkId", "net-7"}}, {}},
        {"/inc/m-lumvale/p/network/v1/remove", [&] { return envelopeOf(repository.removeNetwork("net-7")); },
         {{"networkId", "net-7"}}, {}},
        {"/inc/m-lumvale/p/network/v1/disconnect", [&] { return envelopeOf(repository.disconnectNetwork("net-7")); },
         {{"networkId", "net-7"}}, {}},
        {"/inc/m-lumvale/p/network/v1/alias", [&] { return envelopeOf(repository.renameNetwork("net-7", "Home")); },
         {{"networkId", "net-7"}, {"networkAlias", "Home"}}, {}},
        {"/inc/m-lumvale/p/network/v1/list", [&] { return envelopeOf(repository.getJoinedNetworks(std::nullopt)); },
         nullptr, {}},
        {"/inc/m-lumvale/v1/user/device/pay/url", [&] { return envelopeOf(repository.getPayUrl("net-7")); }, nullptr,
         {{"networkId", "net-7"}}},
        {"/inc/m-lumvale/p/network/v1/simpleInfo", [&] { return envelopeOf(repository.getDisconnectInfo("net-7")); },
         nullptr, {{"networkId", "net-7"}}},
    };
    // The payload is the same for every row and need not suit the call's own type, since the check
    // reads the raw response data.
    const base::Json info{{"networkId", "net-7"}, {"networkStatus", 3}};
    for (const Case& c : cases) {
        // The error code must come back as a value in the envelope; a call that threw instead
        // would end the test at the await.
        standin.script(c.path, ScriptedReply{.code = 50003134, .msg = "Network removed", .info = info});
        const ResponseEnvelope result = test::await(c.call());
        EXPECT_EQ(result.code, 50003134) << c.path;
        EXPECT_EQ(result.msg, "Network removed") << c.path;
        ASSERT_TRUE(result.response) << c.path;
        EXPECT_EQ(result.response->data["info"], info) << c.path;

        const auto seen = standin.requestsTo(c.path);
        // Fatal, because the next lines read the first request. It also catches a call that is
        // sent twice.
        ASSERT_EQ(seen.size(), 1u) << c.path;
        EXPECT_EQ(seen[0].query, c.query) << c.path;
        if (c.body.is_null()) {
            EXPECT_TRUE(seen[0].body.isEmpty()) << c.path;
        } else {
            const base::Json body = bodyOf(seen[0]);
            // A member missing from the request reads as null and so fails the comparison. Extra
            // members in the body are accepted.
            for (const auto& [key, value] : c.body.items()) EXPECT_EQ(body.value(key, base::Json()), value) << c.path << " " << key;
        }
    }
}

TEST_F(NetworkRepositoryTest, TheJoinedListComesWithinThreeSecondLimits) {
    holdGuestToken();
    standin.plane().addNetwork(NetworkRecord{.networkId = "net-7", .networkName = "Studio"});
    // Joining goes through the service directly, so the repository's list call is the one under
    // test and has a network to return.
    test::await(app.sdwan.connectNetwork("net-7", "001"));
    const auto joined = test::await(repository.getJoinedNetworks(std::nullopt));
    ASSERT_TRUE(joined.successed()) << joined.msg;
    ASSERT_EQ(joined.data->size(), 1u);
    EXPECT_EQ(joined.data->at(0).networkId, "net-7");
    // The limits are read from the options of the request that produced this response, so they are
    // the ones used for the list call itself.
    const HttpTimeouts& limits = joined.response->requestOptions.timeouts;
    EXPECT_EQ(limits.connect, base::Duration(3000));
    EXPECT_EQ(limits.send, base::Duration(3000));
    EXPECT_EQ(limits.receive, base::Duration(3000));
}

}  // namespace
}  // namespace lumvale
