#pragma once
// The update host played by its stand-in on loopback over real TLS: the
// deployment's update origin points at it, the update API and manager are built
// as the owner builds them, with an injected running build number, the fake
// clock, and the log captured.
#include "app/update/update_api.h"
#include "app/update/update_manager.h"
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "base/async/fake_clock.h"
#include "standins/update_server/update_server_standin.h"
#include "tests/app/configs/deployment_test_support.h"
#include "tests/app/network/api_routing.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace update_test {

inline constexpr const char* kReleaseManifestPath = "/app/Lumvale/app_version.json";
inline constexpr const char* kTestManifestPath = "/app/Lumvale/app_version_test.json";

struct InjectedBuildNumber : RunningBuildNumber {
    std::optional<std::string> text;
    std::optional<std::string> buildNumberText() const override { return text; }
};

inline DeploymentSettings updateHostAt(quint16 port) {
    DeploymentSettings settings = test::testDeploymentSettings();
    settings.updateOrigin = "https://localhost:" + std::to_string(port);
    return settings;
}

class UpdateServerFixture {
protected:
    explicit UpdateServerFixture(ChannelType channel = ChannelType::release) : deployment(updateHostAt(port), channel) {}

    // Serves `body` as JSON on the manifest path of the release environment.
    void serveManifest(const std::string& body, QByteArray contentType = "application/json") {
        UpdateServerReply reply;
        reply.body = QByteArray::fromStdString(body);
        reply.contentType = std::move(contentType);
        server.serve(kReleaseManifestPath, std::move(reply));
    }

    template <class T>
    T resultOf(const base::Future<T>& pending) {
        pending.onComplete([](const auto&) {});
        EXPECT_TRUE(test::runUntilComplete(pending));
        return pending.result();
    }

    std::vector<LoganRecord> recordsTagged(const std::string& tag) const {
        std::vector<LoganRecord> out;
        for (const LoganRecord& record : log.records) {
            if (record.tag == tag) out.push_back(record);
        }
        return out;
    }

    logan_test::LoganCapture log;
    base::ScopedFakeClock clock;
    UpdateServerStandin server{sharedTestAuthority()};
    quint16 port = server.listen();
    test::ScopedDeployment deployment;
    test::FakeAddressStore store;
    test::UnknownNames names;
    test::ApiRouting routing{store, names};
    LoganHttpRecorder httpLog;
    UpdateApi api{routing.bypass, routing.known, httpLog};
    InjectedBuildNumber runningBuild;
    UpdateManager manager{api, runningBuild};
};

}  // namespace update_test
