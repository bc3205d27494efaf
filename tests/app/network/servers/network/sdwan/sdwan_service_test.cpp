#include "app/network/servers/network/sdwan/sdwan_service.h"

#include "app/configs/channel_type.h"
#include "app/network/_dio/lumvale/sdwan_api.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using namespace service_test;
using control_plane_test::kGuestToken;
using namespace std::chrono_literals;

// The digest comes back as 32 lowercase hex digits, and the signatures are compared in exactly
// that form.
std::string md5(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Accepts lowercase only, with version digit 4 and a variant digit of 8, 9, a or b. The \A and \z
// anchors span the whole text, so even a trailing line break fails.
bool isUuidV4(const std::string& text) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
    return pattern.match(QString::fromStdString(text)).hasMatch();
}

// Returns the member names in iteration order. The token check expects clientKey, nonce,
// timestamp, sign, which is not alphabetical, so it relies on base::Json iterating in insertion
// order.
std::vector<std::string> keysOf(const base::Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

class SdwanServiceTest : public ServiceFixture {
protected:
    // The control plane does not know this network until a test passes it to addNetwork. The calls
    // repeat its id as the literal net-7, so change them together.
    NetworkRecord network{.networkId = "net-7", .networkName = "Studio"};
};

TEST_F(SdwanServiceTest, RegistersAndFetchesAGuestTokenWithSignedBodiesAndRequestIds) {
    base::ScopedFakeClock clock;
    // Moves time off a whole second, so the bodies must read 1767225601234, which is 1767225600000
    // plus 1234. A timestamp cut to seconds would fail.
    clock->advance(1234ms);
    const auto response = test::await(app.guestSession.getNewToken());
    ASSERT_TRUE(response.successed()) << response.msg;

    const auto registrations = standin.requestsTo(SdwanService::kRegistrationPath);
    ASSERT_EQ(registrations.size(), 1u);
    const base::Json registration = bodyOf(registrations[0]);
    // The signature is the MD5 of the local name directly followed by the timestamp, here Desk-01
    // and 1767225601234 with nothing between them. The version 10.0.19045 is joined from the three
    // numbers in the fixture's desktop.
    EXPECT_EQ(registration, base::Json::parse(R"({"localName": "Desk-01", "operationSystem": "WINDOWS",
        "operationSystemVersion": "10.0.19045", "softwareVersion": "1.0.0-beta4", "appVersion": "1.0.0-beta4",
        "timestamp": 1767225601234, "sign": ")" + md5("Desk-011767225601234") + R"(", "clientType": "PC"})"));
    // Compares only the names and their order. The zeros are placeholders that keysOf ignores.
    EXPECT_EQ(keysOf(registration), keysOf(base::Json::parse(R"({"localName":0,"operationSystem":0,
        "operationSystemVersion":0,"softwareVersion":0,"appVersion":0,"timestamp":0,"sign":0,"clientType":0})")));

    const auto tokenRequests = standin.requestsTo(SdwanService::kGuestTokenPath);
    ASSERT_EQ(tokenRequests.size(), 1u);
    const base::Json token = bodyOf(tokenRequests[0]);
    // Taken from the control plane and not from the response, so the checks below tie the request
    // to the key held there. Dereferencing begin() relies on the registration asserted above.
    const std::string clientKey = *standin.plane().clientKeys().begin();
    EXPECT_EQ(keysOf(token), (std::vector<std::string>{"clientKey", "nonce", "timestamp", "sign"}));
    EXPECT_EQ(token["clientKey"], clientKey);
    EXPECT_EQ(token["timestamp"], 1767225601234);
    const std::string nonce = token["nonce"];
    EXPECT_TRUE(isUuidV4(nonce)) << nonce;
    // The signed text joins client key, timestamp and nonce without separators. That order differs
    // from the body, where the nonce comes before the timestamp.
    EXPECT_EQ(token["sign"], md5(clientKey + "1767225601234" + nonce));

    // Each bootstrap request carries an id of its own, which is not the nonce.
    const std::string registrationId = registrations[0].header("X-Lumvale-Request-Id").value_or("");
    const std::string tokenId = tokenRequests[0].header("X-Lumvale-Request-Id").value_or("");
    // A missing header was turned into an empty string above, so it fails here as a malformed
    // UUID.
    EXPECT_TRUE(isUuidV4(registrationId)) << registrationId;
    EXPECT_TRUE(isUuidV4(tokenId)) << tokenId;
    EXPECT_NE(registrationId, tokenId);
    EXPECT_NE(tokenId, nonce);

    // The client id is kept in storage and memory with the version that made it;
    // the token is the caller's to keep.
    EXPECT_EQ(app.guestSession.clientId(), clientKey);
    EXPECT_EQ(storage->device().clientId(), clientKey);
    EXPECT_EQ(storage->settings().appVersion(), "1.0.0-beta4");
    EXPECT_EQ(storage->auth().guestToken(), std::nullopt);
    EXPECT_TRUE(response.data->at("token").is_string());
}

TEST_F(SdwanServiceTest, TenSimultaneousVisitsShareOneRegistrationAndOneToken) {
    const std::string code = standin.plane().addNetwork(network);
    std::vector<base::Future<BaseResponse<VisitCodeInfo>>> visits;
    // All ten visits start before the first is awaited, so they overlap while no guest token is
    // stored. Awaiting inside this loop would let the second visit find the first one's token, and
    // sharing would go untested.
    for (int i = 0; i < 10; ++i) visits.push_back(app.sdwan.visitBCode(code));
    for (const auto& visit : visits) {
        const auto result = test::await(visit);
        ASSERT_TRUE(result.successed()) << result.msg;
        EXPECT_EQ(result.data->verifyResult, true);
        EXPECT_EQ(result.data->networkId, "net-7");
    }
    EXPECT_EQ(requestCount(SdwanService::kRegistrationPath), 1);
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 1);
    const auto access = standin.requestsTo(SdwanService::kAccessCodePath);
    ASSERT_EQ(access.size(), 10u);
    std::set<std::string> ids;
    for (const RecordedRequest& request : access) {
        EXPECT_EQ(request.header("token"), storage->auth().guestToken());
        // The set drops repeats, so a reused id, or a header missing from several requests, would
        // leave fewer than ten entries.
        ids.insert(request.header("X-Lumvale-Request-Id").value_or(""));
    }
    EXPECT_EQ(ids.size(), 10u) << "a fresh request id per visit";

    // With the token stored, a further visit goes straight to the code.
    test::await(app.sdwan.visitBCode("ZZZZZZZZ"));
    // Still the count from the ten visits, so the eleventh fetched no token of its own.
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 1);
    EXPECT_EQ(bodyOf(standin.requestsTo(SdwanService::kAccessCodePath).back()), base::Json({{"code", "ZZZZZZZZ"}}));
}

TEST_F(SdwanServiceTest, AGuestTokenReplyWithoutATokenFailsTheVisitAndStoresNothing) {
    // The surrounding blanks are deliberate: the token request must carry client-9 without them,
    // and having an id at all must make registration unnecessary.
    app.guestSession.setClientId("  client-9 ");
    standin.plane().forgetClients();
    // A token of one blank counts as no token. The visit must then end before the access-code
    // request and leave storage as it was.
    standin.script(SdwanService::kGuestTokenPath, ScriptedReply{.info = {{"token", " "}}});
    const auto result = test::await(app.sdwan.visitBCode("ABCDEFGH"));
    EXPECT_EQ(result.code, -999);
    EXPECT_EQ(result.msg, "Guest token is missing");
    EXPECT_FALSE(result.data);
    EXPECT_EQ(storage->auth().guestToken(), std::nullopt);
    EXPECT_EQ(requestCount(SdwanService::kAccessCodePath), 0);
    EXPECT_EQ(requestCount(SdwanService::kRegistrationPath), 0) << "the cached id was used, trimmed";
    EXPECT_EQ(bodyOf(standin.requestsTo(SdwanService::kGuestTokenPath)[0])["clientKey"], "client-9");
}

TEST_F(SdwanServiceTest, DeviceFactsThatAreMissingFallBackInTheBodies) {
    // A blank name falls back to Lumvale. One absent number is enough to leave the whole version
    // out, even though 0 and 19045 are present. The fixture's reader looks at this member when it
    // is called, so it must be set before the request.
    desktop = {"   ", std::nullopt, 0, 19045};
    app.guestSession.setClientId("   ");  // blanks count as no client id
    test::await(app.guestSession.getNewToken());
    const auto registrations = standin.requestsTo(SdwanService::kRegistrationPath);
    ASSERT_EQ(registrations.size(), 1u);
    const base::Json body = bodyOf(registrations[0]);
    EXPECT_EQ(body["localName"], "Lumvale");
    EXPECT_TRUE(body["operationSystemVersion"].is_null());
    // No fake clock runs here, so the expected signature is built from the timestamp in the body
    // itself. It also shows that the fallback name is signed, not the blank one.
    EXPECT_EQ(body["sign"], md5("Lumvale" + std::to_string(body["timestamp"].get<std::int64_t>())));

    // getNewToken does not store the token it returns, so the connect call below needs one put in
    // storage.
    holdGuestToken();
    standin.plane().addNetwork(network);
    const auto connected = test::await(app.sdwan.connectNetwork("net-7"));
    ASSERT_TRUE(connected.successed()) << connected.msg;
    const base::Json connect = bodyOf(standin.requestsTo("/inc/m-lumvale/p/network/v1/connect")[0]);
    // With no version to send, connect leaves operationSystemVersion out of the body: four names
    // remain of the five that the operations table expects.
    EXPECT_EQ(keysOf(connect),
              (std::vector<std::string>{"networkId", "proxyMode", "operationSystem", "softwareVersion"}));
}

TEST_F(SdwanServiceTest, DeviceFactsThatDoNotArriveWithinTwoSecondsDoNotHoldTheRegistration) {
    base::ScopedFakeClock clock;
    base::Completer<DesktopPlatformInfo> never;
    // The application's reader calls deviceFacts at each read, so replacing it after the objects
    // were built still takes effect. The lambda holds a copy of the completer, and the complete
    // call below must reach the future handed out through that copy.
    deviceFacts = [never] { return never.future(); };
    // Kept as a future and not awaited yet, because the request can go out only after the advance
    // below has used up the two seconds.
    const auto registered = app.guestSession.getClientId();
    // The device information never comes: only the limit lets the request go.
    clock->advance(2000ms);
    const auto response = test::await(registered);
    EXPECT_TRUE(response.successed()) << response.msg;
    const base::Json body = bodyOf(standin.requestsTo(SdwanService::kRegistrationPath).at(0));
    EXPECT_EQ(body["localName"], "Lumvale");
    EXPECT_TRUE(body["operationSystemVersion"].is_null());

    // The abandoned load still waits for its source: let it end, so that nothing is left behind.
    never.complete(DesktopPlatformInfo{});
    clock->flush();
}

TEST_F(SdwanServiceTest, ClockToastOnlyForTheBootstrapRequestsThatAskForIt) {
    holdGuestToken();
    const ScriptedReply rejected{.code = SdwanService::kInvalidTimestampCode, .msg = "bad time"};
    // This rejection has to answer three guest-session calls: two for the client id and one for a
    // token, whose registration fails in the same way.
    standin.script(SdwanService::kRegistrationPath, rejected);
    standin.script("/inc/m-lumvale/p/network/v1/connect", rejected);

    EXPECT_EQ(test::await(app.guestSession.getClientId({.showTimestampError = false})).code, 50000007);
    // Connect is not a bootstrap request, so the same code raises no notice here even though no
    // option turns it off.
    EXPECT_EQ(test::await(app.sdwan.connectNetwork("net-7", "001")).code, 50000007);
    EXPECT_TRUE(toasts.events.empty());

    // Without options the notice is on, so this call alone adds the single event expected next.
    EXPECT_EQ(test::await(app.guestSession.getClientId()).code, 50000007);
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"failure:error_invalidTimestampSyncSystemTime"}));

    // A registration that fails inside a token request is that request's result.
    const auto token = test::await(app.guestSession.getNewToken({.showTimestampError = false}));
    EXPECT_EQ(token.code, 50000007);
    // A token request needs a client id, so after the failed registration it must not be sent at
    // all.
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 0);
}

TEST_F(SdwanServiceTest, NetworkOperationsSendTheirVerbPathBodyTimeOutAndUi) {
    holdGuestToken();
    // The connect row passes no proxy mode and expects 002 in its body, with this saved mode for
    // net-7 in place. Calls that want another mode pass it themselves, such as 001.
    test::await(storage->network().saveAccessMode("internetOnly", "net-7"));
    standin.plane().addNetwork(network);
    const auto connected = test::await(app.sdwan.connectNetwork("net-7"));
    ASSERT_TRUE(connected.successed()) << connected.msg;
    // The configuration the tunnel will run renders.
    ASSERT_TRUE(connected.data && connected.data->netConfig);
    EXPECT_NE(connected.data->netConfig->awgGoConfig().find("[Peer]"), std::string::npos);
    EXPECT_EQ(connected.data->connectionInfo->connection.at(0).target, "192.0.2.10");

    // One operation and the request it must produce. The call is stored as a function, so nothing
    // is sent until the loop reaches its row.
    struct Case {
        std::function<base::Future<ResponseEnvelope>()> call;
        const char* method;
        const char* path;
        base::Json body;  // null: none
        std::vector<std::pair<std::string, std::string>> query;
        // One limit in milliseconds, expected alike for connecting, sending and receiving.
        int timeoutMs;
        // True where the operation must show the loading notice and close it again, as rename and
        // remove do.
        bool loud;
    };
    // Gives calls with different result types one common type, so they fit in a single table. The
    // future is taken by value because the coroutine may outlive the temporary passed at the call
    // site.
    const auto untyped = [](auto future) -> base::Future<ResponseEnvelope> {
        const auto typed = future;
        co_return co_await typed;
    };
    // The rows share one control plane, so their order matters: connect joins the network, and
    // remove comes last because it empties the joined list checked afterwards. The list call is
    // handed its 3000 ms, three lookups use 3000 without being told, and the other four rows use
    // 10000.
    const Case cases[] = {
        {[&] { return untyped(app.sdwan.connectNetwork("net-7")); },
         "POST",
         "/inc/m-lumvale/p/network/v1/connect",
         {{"networkId", "net-7"},
          {"proxyMode", "002"},
          {"operationSystem", "WINDOWS"},
          {"operationSystemVersion", "10.0.19045"},
          {"softwareVersion", "1.0.0-beta4"}},
         {},
         10000,
         false},
        {[&] { return untyped(app.sdwan.getJoinedNetworks(std::nullopt, 3000)); },
         "GET",
         "/inc/m-lumvale/p/network/v1/list",
         nullptr,
         {},
         3000,
         false},
        {[&] { return untyped(app.sdwan.renameNetwork("Home", "net-7")); },
         "PUT",
         "/inc/m-lumvale/p/network/v1/alias",
         {{"networkId", "net-7"}, {"networkAlias", "Home"}},
         {},
         10000,
         true},
        {[&] { return untyped(app.sdwan.disconnectNetwork("net-7")); },
         "POST",
         "/inc/m-lumvale/p/network/v1/disconnect",
         {{"networkId", "net-7"}},
         {},
         10000,
         false},
        {[&] { return untyped(app.sdwan.getNetworkDisconnectInfo("net-7")); },
         "GET",
         "/inc/m-lumvale/p/network/v1/simpleInfo",
         nullptr,
         {{"networkId", "net-7"}},
         3000,
         false},
        {[&] { return untyped(app.sdwan.getCurrentNetworkInfo("net-7")); },
         "POST",
         "/inc/m-lumvale/p/network/v1/config",
         {{"networkId", "net-7"}},
         {},
         3000,
         false},
        {[&] { return untyped(app.sdwan.getNetworkPayUrl("net-7")); },
         "GET",
         "/inc/m-lumvale/v1/user/device/pay/url",
         nullptr,
         {{"networkId", "net-7"}},
         3000,
         false},
        {[&] { return untyped(app.sdwan.removeNetwork("net-7")); },
         "DELETE",
         "/inc/m-lumvale/p/network/v1/remove",
         {{"networkId", "net-7"}},
         {},
         10000,
         true},
    };
    for (const Case& c : cases) {
        // Drops the events of earlier rows and of the connect above, so the comparison at the end
        // of the loop sees this row alone.
        toasts.events.clear();
        const ResponseEnvelope result = test::await(c.call());
        EXPECT_TRUE(result.successed()) << c.path << ": " << result.msg;
        // The newest record must belong to this row, so an operation that sent a further request
        // afterwards would fail the checks below.
        const RecordedRequest& seen = standin.requests().back();
        EXPECT_EQ(seen.method, c.method) << c.path;
        EXPECT_EQ(seen.path, c.path);
        EXPECT_EQ(seen.query, c.query) << c.path;
        EXPECT_EQ(seen.header("token"), kGuestToken) << c.path;
        // Unlike registration, token and access-code requests, these operations carry no request
        // id.
        EXPECT_FALSE(seen.header("X-Lumvale-Request-Id")) << c.path;
        if (c.body.is_null()) {
            EXPECT_TRUE(seen.body.isEmpty()) << c.path;
        } else {
            EXPECT_EQ(seen.contentType, "application/json") << c.path;
            EXPECT_EQ(bodyOf(seen), c.body) << c.path;
        }
        // The limits are read back from the request options kept with the response, so the row
        // stops here if there is no response to dereference.
        ASSERT_TRUE(result.response) << c.path;
        const HttpTimeouts& timeouts = result.response->requestOptions.timeouts;
        EXPECT_EQ(timeouts.connect, base::Duration(c.timeoutMs)) << c.path;
        EXPECT_EQ(timeouts.send, base::Duration(c.timeoutMs)) << c.path;
        EXPECT_EQ(timeouts.receive, base::Duration(c.timeoutMs)) << c.path;
        // A quiet row expects an empty list, so a single unexpected notice fails it.
        const std::vector<std::string> shown =
            c.loud ? std::vector<std::string>{"showLoading", "close"} : std::vector<std::string>{};
        EXPECT_EQ(toasts.events, shown) << c.path;
    }

    // The records answer what the calls changed.
    const auto joined = test::await(app.sdwan.getJoinedNetworks(std::nullopt, 3000));
    EXPECT_TRUE(joined.successed());
    EXPECT_TRUE(joined.data->empty()) << "removed";
    const auto state = test::await(app.sdwan.getNetworkDisconnectInfo("net-7"));
    // The removed network still gets an answer, read here from the raw reply because the check
    // concerns a field of its info object.
    EXPECT_EQ(state.response->data["info"]["networkStatus"], 1);
}

TEST_F(SdwanServiceTest, JoinedNetworksListTheRenamedNetwork) {
    holdGuestToken();
    standin.plane().addNetwork(network);
    // Connecting first makes net-7 a joined network, so that the list below has an entry to show
    // under its new name.
    test::await(app.sdwan.connectNetwork("net-7", "001"));
    test::await(app.sdwan.renameNetwork("Home", "net-7"));
    const auto joined = test::await(app.sdwan.getJoinedNetworks(std::nullopt, 3000));
    ASSERT_TRUE(joined.successed()) << joined.msg;
    ASSERT_EQ(joined.data->size(), 1u);
    // The alias sent by the rename comes back as the network name, in place of Studio.
    EXPECT_EQ(joined.data->at(0).networkName, "Home");
    EXPECT_EQ(bodyOf(standin.requestsTo("/inc/m-lumvale/p/network/v1/connect")[0])["proxyMode"], "001");
}

TEST(SdwanGuestPaths, RefreshDecision) {
    struct Case {
        bool retried;
        const char* path;
        std::int64_t code;
        bool refresh;
    };
    // Only -1002 and 10000002 ask for a new token, and only on a first attempt, so a request
    // refused again does not refresh a second time. The client token and create paths are excluded
    // even with a query, a host or another prefix, while a query on another path changes nothing.
    const Case cases[] = {
        {false, "/inc/m-lumvale/p/network/v1/list", -1002, true},
        {false, "/inc/m-lumvale/p/network/v1/list?x=1", 10000002, true},
        {true, "/inc/m-lumvale/p/network/v1/list", -1002, false},
        {false, "/inc/m-lumvale/p/network/v1/list", -1010, false},
        {false, "/inc/m-lumvale/p/client/v1/token", -1002, false},
        {false, "/inc/m-lumvale/p/client/v1/create?a=b", -1002, false},
        {false, "https://api.example.test/gw/p/client/v1/token", 10000002, false},
        {false, "/other/p/client/v1/create", -1002, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdwanGuestSession::shouldRefreshGuestToken(c.retried, c.path, c.code), c.refresh) << c.path;
    }
}

TEST(SdwanApiPaths, VersionManifestFollowsTheEnvironment) {
    // The default channel is shared by the whole process, so it is put back at the end. The checks
    // use EXPECT and not ASSERT, so that a mismatch still reaches the restoring line.
    const ChannelType previous = AppConfig::defChannelType();
    AppConfig::setDefChannelType(ChannelType::release);
    EXPECT_EQ(SdwanApi::appVersionUrl(), "/app/Lumvale/app_version.json");
    AppConfig::setDefChannelType(ChannelType::test1);
    EXPECT_EQ(SdwanApi::appVersionUrl(), "/app/Lumvale/app_version_test.json");
    AppConfig::setDefChannelType(previous);
}

}  // namespace
