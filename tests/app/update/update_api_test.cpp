// Fetching the manifest from the update host's stand-in over real TLS: the path
// of each environment, the bare request, what counts as a manifest, and every
// way the fetch can fail.
#include "app/update/update_api.h"

#include "standins/connect_proxy/connect_proxy_standin.h"
#include "tests/app/network/_dio/base/raw_reply_server.h"
#include "tests/app/update/update_server_fixture.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumvale;
using namespace update_test;

namespace {

using namespace std::chrono_literals;

// Runs fetchVersionJson against a local TLS server and checks both the value it gives and the
// requests that arrived. A JSON object comes back whole; any other body, an HTTP error, a refused
// certificate, silence and an endless reply give none and leave a single error record tagged
// [UpdateApi]. Each test puts its reply in place before it fetches, because the server answers as
// soon as the request comes. The receive limit runs on the fixture's fake clock, so the tests step
// over it instead of waiting.
class ManifestPath : public UpdateServerFixture, public ::testing::TestWithParam<ChannelType> {
protected:
    // GetParam is static and gtest sets its value before it constructs the fixture, so it can be
    // used here although the TestWithParam base is initialised after UpdateServerFixture.
    ManifestPath() : UpdateServerFixture(GetParam()) {}
};

TEST_P(ManifestPath, IsChosenByTheEnvironmentAndSentWithoutControlPlaneHeaders) {
    // Only the release channel has a manifest of its own; test, dev, pre, test1 and ustaging share
    // the test one.
    const std::string path = GetParam() == ChannelType::release ? kReleaseManifestPath : kTestManifestPath;
    const std::string manifest = R"({"windows":{"url":"https://u","historyVersion":[]},"extra":1})";
    UpdateServerReply reply;
    reply.body = QByteArray::fromStdString(manifest);
    reply.contentType = "application/json; charset=utf-8";
    server.serve(path, reply);

    const std::optional<base::Json> fetched = resultOf(api.fetchVersionJson());
    ASSERT_TRUE(fetched);
    // Both sides are dumped by the same code, so differences in spacing do not count, while a lost
    // key such as "extra" or a changed order does.
    EXPECT_EQ(fetched->dump(), base::Json::parse(manifest).dump()) << "the object comes back unchanged, in order";
    ASSERT_EQ(server.requests().size(), 1u);
    const UpdateServerRequest& request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, path);
    for (const char* header : {"token", "Signature", "X-Lumvale-Request-Id"}) {
        EXPECT_FALSE(request.header(header)) << header << " was sent to the update host";
    }
}

INSTANTIATE_TEST_SUITE_P(Environments, ManifestPath,
                         ::testing::Values(ChannelType::release, ChannelType::test, ChannelType::dev, ChannelType::pre,
                                           ChannelType::test1, ChannelType::ustaging),
                         [](const auto& info) { return channelTypeName(info.param); });

struct FormatCase {
    const char* name;
    const char* body;
    const char* contentType;
};

// JsonArray and JsonText are valid JSON but not objects. JsonServedAsText has a body that is
// accepted as application/json, so there the content type alone makes the fetch fail.
const FormatCase kNotAManifest[] = {
    {"JsonArray", R"([{"windows":null}])", "application/json"},
    {"JsonText", R"("windows")", "application/json"},
    {"PlainText", "no manifest here", "text/plain"},
    {"JsonServedAsText", R"({"windows":null})", "text/plain"},
    {"MalformedJson", R"({"windows":)", "application/json"},
    {"EmptyBody", "", "application/json"},
};

class NotAManifest : public UpdateServerFixture, public ::testing::TestWithParam<FormatCase> {};

TEST_P(NotAManifest, IsLoggedAsInvalidAndGivesNone) {
    serveManifest(GetParam().body, GetParam().contentType);

    EXPECT_FALSE(resultOf(api.fetchVersionJson()));
    const std::vector<LoganRecord> records = recordsTagged("[UpdateApi]");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Invalid version JSON format");
    EXPECT_EQ(records[0].type, LoganLogType::error);
}

INSTANTIATE_TEST_SUITE_P(Bodies, NotAManifest, ::testing::ValuesIn(kNotAManifest),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Failure { notFound, serverError, wrongHostCertificate, silence, overReplyCap };

struct FailureCase {
    const char* name;
    Failure failure;
};

const FailureCase kFailures[] = {
    {"NotFound", Failure::notFound},
    {"ServerError", Failure::serverError},
    {"WrongHostCertificate", Failure::wrongHostCertificate},
    {"ThirtySecondsOfSilence", Failure::silence},
    {"OverTheReplyCap", Failure::overReplyCap},
};

class FailedFetch : public UpdateServerFixture, public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedFetch, IsLoggedWithItsSummaryAndTheUrlAndGivesNone) {
    const FailureCase& c = GetParam();
    UpdateServerReply reply;
    switch (c.failure) {
        case Failure::notFound: reply.status = 404; break;
        // The body would pass as a manifest, so the status alone must make this fetch fail.
        case Failure::serverError: reply.status = 500; reply.body = R"({"windows":null})"; break;
        case Failure::wrongHostCertificate: server.presentCertificateFor({QStringLiteral("other.test.invalid")}); break;
        case Failure::silence: reply.silent = true; break;
        case Failure::overReplyCap: reply.endless = true; break;
    }
    server.serve(kReleaseManifestPath, reply);
    // Taken before the fetch so that the later check sees only the growth. It matters most for the
    // endless reply, where collecting the body without a cap would go past the bound.
    const long peakBefore = raw_reply_test::peakResidentKiB();

    const base::Future<std::optional<base::Json>> pending = api.fetchVersionJson();
    if (c.failure == Failure::silence) {
        // The clock may move only once the request has arrived; otherwise the time could run out
        // while the connection is still being made, which is not the limit under test.
        ASSERT_TRUE(test::runUntil([&] { return server.requests().size() == 1; }));
        // The limit is tried from both sides: at 29.999 s the fetch must still be open, and the
        // last millisecond ends it.
        clock->advance(UpdateApi::kReceiveTimeout - 1ms);
        EXPECT_FALSE(pending.isCompleted()) << "the receive limit is 30 s";
        clock->advance(1ms);
    }
    EXPECT_FALSE(resultOf(pending));
    EXPECT_LT(raw_reply_test::peakResidentKiB() - peakBefore, raw_reply_test::kMemoryBoundKiB);

    // A refused certificate ends the fetch before any request is sent.
    EXPECT_EQ(server.requests().size(), c.failure == Failure::wrongHostCertificate ? 0u : 1u);

    const std::vector<LoganRecord> records = recordsTagged("[UpdateApi]");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, LoganLogType::error);
    // The URL is part of the record, so a reader of the log can tell which environment's manifest
    // was asked for. A 404, a refused certificate and a timeout all carry the same errorType.
    EXPECT_EQ(records[0].message, "Fetch version JSON failed. errorType=HttpError url=https://localhost:" +
                                      std::to_string(port) + kReleaseManifestPath);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedFetch, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

class ProxiedEnvironment : public UpdateServerFixture, public ::testing::Test {};

// The update host is a maintenance host: a proxy of the environment is never used for it.
TEST_F(ProxiedEnvironment, FetchGoesDirectlyNeverThroughTheProxy) {
    ConnectProxyStandin proxy;
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.listen());
    test::ScopedEnvironment environment;
    // Both spellings are set because HTTP libraries differ in which of them they read.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.set(name, QByteArray::fromStdString(proxyUrl));
    }
    // An exemption for localhost inherited from the surroundings would keep the proxy idle for
    // another reason, and the test would then prove nothing.
    environment.set("no_proxy", std::nullopt);
    environment.set("NO_PROXY", std::nullopt);
    serveManifest(R"({"windows":null})");

    EXPECT_TRUE(resultOf(api.fetchVersionJson()));
    EXPECT_TRUE(proxy.requestLines().empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
