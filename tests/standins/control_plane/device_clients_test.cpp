// A device's clients on the stand-in: a client that connects to the device's network
// joins the device's client list, named by the name it registered with or by the
// device code that let it in (which that uses up), and shown connected while its
// tunnel is up; the device's owner renames and removes it, and a removed client has
// left the network.
#include "standins/control_plane/control_plane_standin.h"
#include "standins/control_plane/in_memory_control_plane.h"

#include "base/async/fake_clock.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using base::Json;
using namespace std::chrono_literals;

// Drives an in-memory control plane through its request handler as two kinds of caller: the owner
// of device M1 and the clients that join the device's network. registerClient has to come first,
// because it makes the plane accept the guest token that visit, connect and disconnect then send.
// The tests change state through these helpers or through call(), and read the result back with
// clients(), which asks as the owner. The plane lives for one test, and its times can be compared
// exactly because the clock is a fake that the test advances.
class StandinDeviceClients : public ::testing::Test {
protected:
    StandinDeviceClients() {
        // The members below are initialised before this body runs, although they are declared
        // after it, so hall, network and plane are ready for use here.
        plane.addAccount({.id = "u-1", .username = "ann", .devices = {hall}});
        plane.acceptUserToken(kOwner, "ann");
        networkCode = plane.addNetwork({.networkId = network, .networkName = "Hall net"});
        plane.addNetwork({.networkId = "elsewhere", .networkName = "Elsewhere"});
    }

    ScriptedReply call(const std::string& method, const std::string& path, const std::string& token, const Json& body,
                       std::vector<std::pair<std::string, std::string>> query = {}) {
        // The answer is dereferenced at once, so the path must be one that handle answers. A null
        // body is still sent, as the JSON text null.
        return *plane.handle(RecordedRequest{.method = method, .path = path, .query = std::move(query),
                                             .headers = {{"token", token}},
                                             .body = QByteArray::fromStdString(body.dump()),
                                             .contentType = "application/json"});
    }
    // Registers a client as the application does and answers its guest token.
    std::string registerClient(const std::string& localName) {
        // Read once, because the same number goes into the signature and into the body. The
        // signature is the hex MD5 of the name followed directly by the decimal milliseconds: for
        // "Desk PC" at 1000 it hashes "Desk PC1000".
        const std::int64_t timestamp = nowMs();
        const std::string sign = QCryptographicHash::hash(QByteArray::fromStdString(localName + std::to_string(timestamp)),
                                                          QCryptographicHash::Md5)
                                     .toHex()
                                     .toStdString();
        const ScriptedReply reply = call("POST", "/inc/m-lumvale/p/client/v1/create", "",
                                         {{"localName", localName}, {"operationSystem", "WINDOWS"},
                                          {"operationSystemVersion", "10.0.19045"}, {"softwareVersion", "1.0.0"},
                                          {"appVersion", "1.0.0"}, {"timestamp", timestamp}, {"sign", sign},
                                          {"clientType", "PC"}});
        const std::string key = reply.info.value("clientKey", "");
        EXPECT_FALSE(key.empty()) << reply.msg;
        // The prefix must match tokenOf, which rebuilds the token from the key alone, so a test
        // needs to keep just the key.
        plane.acceptGuestToken("guest-" + key, key);
        return key;
    }
    static std::string tokenOf(const std::string& key) { return "guest-" + key; }
    // Whether the access code lets the client in.
    bool visit(const std::string& key, const std::string& code) {
        // An answer without verifyResult counts as not let in, so false does not tell a refused
        // code from a failed request.
        return call("POST", "/inc/m-lumvale/p/dynamic-code/v1/access", tokenOf(key), {{"code", code}})
            .info.value("verifyResult", false);
    }
    void connect(const std::string& key, const std::string& networkId) {
        // A failed ASSERT returns from this helper alone, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(call("POST", "/inc/m-lumvale/p/network/v1/connect", tokenOf(key), {{"networkId", networkId}}).code, 0);
    }
    void disconnect(const std::string& key) {
        // The network is fixed to the device's own, so a client that joined another one cannot
        // leave it through this helper.
        ASSERT_EQ(call("POST", "/inc/m-lumvale/p/network/v1/disconnect", tokenOf(key), {{"networkId", network}}).code, 0);
    }
    // The device's client list as its detail reads it.
    Json clients() {
        return call("GET", "/inc/m-lumvale/device/v1/secondary/list", kOwner, nullptr, {{"primaryDeviceMac", "M1"}}).info;
    }
    static std::int64_t nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(base::clock().now().time_since_epoch()).count();
    }

    static constexpr const char* kOwner = "user-ann";
    // Declared before plane, so the fake clock is in place while the plane is built and is
    // destroyed after it.
    base::ScopedFakeClock clock;
    InMemoryControlPlane plane{nullptr};
    DeviceRecord hall{.mac = "M1", .name = "Hall"};
    // Must stay after hall, because members are initialised in the order of declaration and this
    // value is computed from hall.
    const std::string network = InMemoryControlPlane::deviceNetworkId(hall);
    std::string networkCode;
};

TEST_F(StandinDeviceClients, AClientThatConnectsToTheDevicesNetworkIsListedConnectedAndLaterDisconnected) {
    const std::string desk = registerClient("Desk PC");
    const std::string laptop = registerClient("Laptop");
    ASSERT_TRUE(visit(desk, networkCode));
    ASSERT_NO_FATAL_FAILURE(connect(desk, network));
    ASSERT_NO_FATAL_FAILURE(connect(laptop, "elsewhere"));
    // The clock has not moved since the connect, so this equals the time the plane recorded for
    // it.
    const std::int64_t connectedAt = nowMs();
    // Comparing the whole array also checks that there is no second entry for the laptop and no
    // further field.
    const Json listed = Json::array({{{"secondaryId", desk},
                                      {"name", "Desk PC"},
                                      {"secondaryType", "pc"},
                                      {"latestAccessTime", connectedAt},
                                      {"connectStatus", "001"}}});
    EXPECT_EQ(clients(), listed) << "a client of another network is not the device's";

    (*clock).advance(1min);
    ASSERT_NO_FATAL_FAILURE(disconnect(desk));
    Json left = listed;
    // The disconnect counts as an access too: one minute later is 60,000 ms more, while the id,
    // name and type stay as they were.
    left[0]["latestAccessTime"] = connectedAt + 60'000;
    left[0]["connectStatus"] = "000";
    EXPECT_EQ(clients(), left);

    // Joining again takes up the old entry instead of adding one, so the size stays 1 and the
    // status goes back from 000 to 001.
    ASSERT_NO_FATAL_FAILURE(connect(desk, network));
    ASSERT_EQ(clients().size(), 1u) << "a client is listed once";
    EXPECT_EQ(clients()[0]["connectStatus"], "001");
}

TEST_F(StandinDeviceClients, ADeviceCodeLetsOneClientInAndNamesIt) {
    const std::string code =
        call("POST", "/inc/m-lumvale/device/v1/access/dynamic-code/generate", kOwner, {{"primaryDeviceMac", "M1"}})
            .info.value("dynamicCode", "");
    // The alias is attached to the code before a client has used it, so it is there to take the
    // place of the registered name "Kid's PC" once the client joins.
    ASSERT_EQ(call("POST", "/inc/m-lumvale/device/v1/access/dynamic-code/clientAlias", kOwner,
                   {{"mac", "M1"}, {"accessCode", code}, {"clientAlias", "Kid"}})
                  .code,
              0);
    const std::string kid = registerClient("Kid's PC");
    ASSERT_TRUE(visit(kid, code));
    ASSERT_NO_FATAL_FAILURE(connect(kid, network));

    ASSERT_EQ(clients().size(), 1u);
    EXPECT_EQ(clients()[0]["name"], "Kid");
    EXPECT_EQ(call("GET", "/inc/m-lumvale/device/v1/access/dynamic-code/list", kOwner, nullptr, {{"deviceMac", "M1"}}).info,
              Json::array())
        << "the code is used up";
    // A freshly registered client is used, so the refusal cannot come from the first client having
    // been let in already.
    EXPECT_FALSE(visit(registerClient("Stranger"), code)) << "a used code lets nobody else in";
}

TEST_F(StandinDeviceClients, TheOwnerRenamesAndRemovesAClientWhichThenHasLeftTheNetwork) {
    const std::string desk = registerClient("Desk PC");
    // No access code is visited first: the plane accepts the connect of a registered client
    // without one.
    ASSERT_NO_FATAL_FAILURE(connect(desk, network));
    ASSERT_EQ(call("PUT", "/inc/m-lumvale/device/v1/client/rename", kOwner,
                   {{"secondaryId", desk}, {"aliasName", "Den"}, {"primaryDeviceMac", "M1"}})
                  .code,
              0);
    ASSERT_EQ(clients().size(), 1u);
    EXPECT_EQ(clients()[0]["name"], "Den");

    // Unlike the rename, which names the device in its body, the removal names it in the query.
    ASSERT_EQ(call("DELETE", "/inc/m-lumvale/device/v1/client/remove", kOwner,
                   {{"secondaryId", desk}, {"secondaryType", "pc"}}, {{"primaryDeviceMac", "M1"}})
                  .code,
              0);
    EXPECT_EQ(clients(), Json::array());
    // Asked with the client's own token, which still gets an answer after the removal, now with an
    // empty list.
    EXPECT_EQ(call("GET", "/inc/m-lumvale/p/network/v1/list", tokenOf(desk), nullptr).info, Json::array())
        << "the client's membership ended with it";
}

}  // namespace
