#include "standins/control_plane/control_plane_standin.h"

#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/lumvale/control_plane_headers.h"
#include "app/utils/rsa_util.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"
#include "tests/support/linux/held_loopback_port.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using namespace lumvale;

namespace {

using namespace control_plane_test;
using namespace std::chrono_literals;

class ControlPlaneStandinTest : public ControlPlaneFixture {
protected:
    ControlPlaneStandinTest() { client.options.baseUrl = "https://localhost:" + std::to_string(port); }

    // The reply's status and body, whatever the status.
    std::pair<int, base::Json> exchange(const HttpRequestOptions& options) {
        auto pending = client.fetch(options);
        pending.onComplete([](const auto&) {});
        test::runUntilComplete(pending);
        // An HttpError that carries a response is still a reply, so its status and body are
        // returned like those of a success. Only an error without a response fails the test.
        try {
            const HttpResponse response = pending.result();
            return {response.statusCode, response.data};
        } catch (const HttpError& e) {
            if (e.response()) return {e.response()->statusCode, e.response()->data};
            ADD_FAILURE() << e.what();
            return {0, nullptr};
        }
    }

    HttpClient client;
};

TEST_F(ControlPlaneStandinTest, ChecksWhatTheControlPlaneChecks) {
    standin.script("/inc/m-lumvale/p/ok", ScriptedReply{.info = "fine"});
    standin.script("/inc/m-lumvale/p/client/v1/token", ScriptedReply{});
    struct Case {
        const char* name;
        std::string path;
        std::function<void(HttpRequestOptions&)> change;
        int status;
        std::int64_t code;
    };
    // Each row starts from the same signed guest request and `change` spoils or adds what the row
    // is about; an empty `change` sends it as composed. Refusals over signature or token come with
    // status 200 and show only in the body's code, so both numbers are checked. "AAAA" is valid
    // Base64 but yields just three bytes, too short for an RSA block.
    const Case cases[] = {
        {"well formed", "/inc/m-lumvale/p/ok", {}, 200, 0},
        {"no signature", "/inc/m-lumvale/p/ok", [](auto& o) { o.headers.remove("Signature"); }, 200, 50000007},
        {"stale signature", "/inc/m-lumvale/p/ok",
         [](auto& o) { o.headers.set("Signature", *RSAUtil::encrypt("1000000000000000").base64); }, 200, 50000007},
        {"signature not one block", "/inc/m-lumvale/p/ok", [](auto& o) { o.headers.set("Signature", "AAAA"); }, 200,
         50000007},
        {"unknown guest token", "/inc/m-lumvale/p/ok", [](auto& o) { o.headers.set("token", "forged"); }, 200, -1002},
        {"guest token on a user path", "/inc/m-lumvale/device/v1/list", {}, 200, 10000002},
        {"no token needed to sign in", "/cloud-basic/cloud/v2/auth/login",
         [](auto& o) { o.headers.set("token", ""); }, 200, -2001},
        {"request id missing", "/inc/m-lumvale/p/client/v1/token", {}, 400, 400},
        {"request id given", "/inc/m-lumvale/p/client/v1/token",
         [](auto& o) { o.headers.set("X-Lumvale-Request-Id", "r1"); }, 200, 0},
        {"malformed JSON", "/inc/m-lumvale/p/ok", [](auto& o) { o.data = "{oops"; }, 400, 400},
        {"unsupported content type", "/inc/m-lumvale/p/ok",
         [](auto& o) {
             o.data = "a";
             o.contentType = "text/plain";
         },
         415, 415},
        {"unscripted path", "/inc/m-lumvale/p/missing", {}, 404, 404},
    };
    // The options are composed anew for each row, so one row's change cannot leak into the next.
    // The change comes last because it must override the headers and content type set here.
    for (const Case& c : cases) {
        HttpRequestOptions options = client.compose(c.path, base::Json{{"k", 1}}, base::Json::object(), std::nullopt, {});
        options.method = "POST";
        options.contentType = "application/json";
        options.headers = controlPlaneHeaders(tokens, false);
        // Calling an empty std::function throws, hence the test before the call.
        if (c.change) c.change(options);
        const auto [status, body] = exchange(options);
        EXPECT_EQ(status, c.status) << c.name;
        // A body without a code reads as -1, which no row expects, so a missing code cannot pass
        // for a match.
        EXPECT_EQ(body.value("code", std::int64_t{-1}), c.code) << c.name << ": " << body.dump();
    }
    EXPECT_EQ(standin.requests().size(), std::size(cases)) << "every request is recorded";
}

TEST_F(ControlPlaneStandinTest, ServesTheProductPicturesItNamesOnItsOwnOriginToAnyone) {
    HttpRequestOptions lookup = client.compose("/inc/m-lumvale/p/device/v1/product/image", nullptr,
                                               base::Json{{"model", "VX 1"}}, std::nullopt, {});
    lookup.headers = controlPlaneHeaders(tokens, false);
    const auto [status, body] = exchange(lookup);
    ASSERT_EQ(status, 200) << body.dump();
    const std::string address = body["info"].value("frontViewUrl", "");
    // The space in the model "VX 1" has to arrive as %20, because the address is fetched below
    // just as it was given.
    EXPECT_EQ(address, "https://localhost:" + std::to_string(port) + "/products/VX%201/front.png");

    // As an image view fetches it: no signature, no token.
    const HttpResponse picture = test::await(HttpClient().request(address));
    EXPECT_EQ(picture.headers.value("content-type"), "image/png");
    const QImage image = QImage::fromData(QByteArray::fromStdString(picture.body));
    // Stops here if the bytes did not decode, since a null image has no pixels to read.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "on a transparent ground";
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255) << "a device in the middle";
}

TEST_F(ControlPlaneStandinTest, DelaysRepliesOnTheProcessClock) {
    base::ScopedFakeClock clock;
    standin.script("/inc/m-lumvale/p/later", ScriptedReply{.delay = 2000ms});
    HttpRequestOptions options = client.compose("/inc/m-lumvale/p/later", nullptr, base::Json::object(), std::nullopt, {});
    options.headers = controlPlaneHeaders(tokens, false);
    auto pending = client.fetch(options);
    // Waits until the request has arrived; time advanced before that would not count towards its
    // delay.
    ASSERT_TRUE(test::runUntil([&] { return standin.requests().size() == 1; }));
    // 1999 ms leaves the reply 1 ms short of its 2000 ms; the next step completes them.
    clock->advance(1999ms);
    EXPECT_FALSE(pending.isCompleted());
    clock->advance(1ms);
    EXPECT_EQ(test::await(pending).data["code"], 0);
}

TEST_F(ControlPlaneStandinTest, AHeldBackAnswerIsMadeOnArrivalAndLeavesAfterItsDelay) {
    base::ScopedFakeClock clock;
    constexpr const char* kRename = "/inc/m-lumvale/device/v1/rename";
    // The account's single device is what the rename changes and why the count request below
    // answers 1.
    standin.plane().addAccount({.id = "u-1", .username = "ann", .devices = {DeviceRecord{.mac = "M1", .name = "Hall"}}});
    standin.plane().acceptUserToken(kUserToken, "ann");
    const auto rename = [&](const char* name) {
        HttpRequestOptions options =
            client.compose(kRename, base::Json{{"mac", "M1"}, {"newName", name}}, base::Json::object(), std::nullopt, {});
        options.method = "PUT";
        options.contentType = "application/json";
        options.headers = controlPlaneHeaders(tokens, true);
        return client.fetch(options);
    };
    // Reads the plane's state directly, not over HTTP, so a rename shows even while its answer is
    // held back.
    const auto name = [&] { return standin.plane().accounts().at("ann").devices.front().name; };
    const auto count = [&] {
        HttpRequestOptions options =
            client.compose("/inc/m-lumvale/device/v1/count", nullptr, base::Json::object(), std::nullopt, {});
        options.headers = controlPlaneHeaders(tokens, true);
        return client.fetch(options);
    };

    // The delay belongs to the rename path alone, which lets the count request be answered while
    // the clock stands still.
    standin.delayAnswers(kRename, 2000ms);
    auto held = rename("Den");
    ASSERT_TRUE(test::runUntil([&] { return standin.requests().size() == 1; }));
    EXPECT_EQ(name(), "Den") << "the request is applied when it arrives";
    clock->advance(1999ms);
    // A later request's whole round trip, on another path, does not bring the held answer.
    EXPECT_EQ(test::await(count()).data["info"], 1);
    EXPECT_FALSE(held.isCompleted());
    clock->advance(1ms);
    EXPECT_EQ(test::await(held).data["code"], 0);

    // A zero delay lifts the hold. The fake clock is not advanced again, so a delay still in force
    // would keep this rename from being answered.
    standin.delayAnswers(kRename, 0ms);
    EXPECT_EQ(test::await(rename("Attic")).data["code"], 0) << "answered at once again, the clock standing still";
    EXPECT_EQ(name(), "Attic");
}

TEST_F(ControlPlaneStandinTest, CountsConnectionsPerListeningAddress) {
    const QHostAddress first(QHostAddress::LocalHost);
    const QHostAddress second("127.0.0.2");
    // Both addresses listen on one port number, so the counts can differ only by address.
    const test::HeldLoopbackPort both({first, second});
    ASSERT_EQ(standin.listen(first, both.port()), both.port());
    ASSERT_EQ(standin.listen(second, both.port()), both.port());
    standin.script("/inc/m-lumvale/p/ok", ScriptedReply{});
    // Picks the address to dial from the end of the path: "/two" goes to the second, anything else
    // to the first. The port in the base URL is passed over, while the host name from the URL is
    // still handed to connectTls.
    client.httpClientAdapter->connectionFactory = [&](const QUrl& uri, const std::optional<ProxyTarget>&) {
        return connectTls(uri.path().endsWith("two") ? "127.0.0.2" : "127.0.0.1", both.port(), uri.host());
    };
    // The replies are dropped, whatever their status, as only the connections matter here.
    for (const char* path : {"/one", "/two", "/two"}) {
        HttpRequestOptions options = client.compose(path, nullptr, base::Json::object(), std::nullopt, {});
        options.headers = controlPlaneHeaders(tokens, false);
        exchange(options);
    }
    EXPECT_EQ(standin.connectionCount(first, both.port()), 1);
    // The two "/two" requests must count as 2, so the second has to open a connection of its own
    // and not reuse the first.
    EXPECT_EQ(standin.connectionCount(second, both.port()), 2);
}

}  // namespace
