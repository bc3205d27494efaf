#pragma once
// The control plane over TLS with the application's objects built as the owner
// builds them, over the fixture's in-memory storage, so tokens and the client id
// the services store are the ones the next request sends; and recording
// stand-ins for the app shell's navigator and notice dialog and for the user
// controller.
#include "app/network/_dio/lumvale/user_controller_port.h"
#include "app/provider/application_owner.h"
#include "tests/support/test_tunnel_host.h"
#include "app/utils/desktop_info_util.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"
#include "tests/app/utils/logan/logan_capture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lumvale;

namespace service_test {

struct RecordingNavigator : AppNavigatorPort {
    std::string route = kHomePageRoute;
    bool buildContext = true;
    std::vector<std::string> events;  // "replace <route> <arguments>" or "push <route> <arguments>"

    std::string currentRoute() const override { return route; }
    bool hasBuildContext() const override { return buildContext; }
    base::Future<void> replaceAllRoutes(std::string to, std::optional<base::Json> arguments) override {
        return go("replace", std::move(to), std::move(arguments));
    }
    base::Future<void> pushRoute(std::string to, std::optional<base::Json> arguments) override {
        return go("push", std::move(to), std::move(arguments));
    }

private:
    base::Future<void> go(const char* how, std::string to, std::optional<base::Json> arguments) {
        events.push_back(std::string(how) + " " + to + " " + (arguments ? arguments->dump() : "none"));
        route = std::move(to);
        co_return;
    }
};

// Keeps the dialog open until the test presses its button.
struct RecordingDialog : TipDialogPort {
    std::vector<std::string> messages;
    std::function<void()> onConfirm;
    base::Completer<void> closed;

    base::Future<void> show(std::string message, std::function<void()> confirm) override {
        messages.push_back(std::move(message));
        onConfirm = std::move(confirm);
        return closed.future();
    }
    void pressConfirm() {
        onConfirm();
        closed.complete();
    }
};

struct RecordingUsers : UserControllerPort {
    int clears = 0;
    base::Future<void> clearUserInfo() override {
        ++clears;
        co_return;
    }
};

class ServiceFixture : public control_plane_test::ControlPlaneFixture {
protected:
    // Stores a guest token the stand-in accepts.
    void holdGuestToken(const std::string& token = control_plane_test::kGuestToken) {
        test::await(storage->auth().saveGuestToken(token));
    }
    // Stores a user token the stand-in accepts.
    void signInUser(const std::string& token = control_plane_test::kUserToken) {
        test::await(storage->auth().saveUserToken(token));
    }

    int requestCount(const std::string& path) const { return static_cast<int>(standin.requestsTo(path).size()); }
    static base::Json bodyOf(const RecordedRequest& request) { return base::Json::parse(request.body.toStdString()); }

    // Records logged so far that contain `text`.
    int loggedWith(const std::string& text) const {
        int count = 0;
        for (const std::string& message : log.messages()) count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    DesktopPlatformInfo desktop{"Desk-01", 10, 0, 19045};
    // What the application's device information reads: `desktop` unless a test says otherwise.
    DesktopInfoUtil::PlatformReader deviceFacts = [this] { return base::Future<DesktopPlatformInfo>::value(desktop); };
    RecordingNavigator navigator;
    RecordingDialog dialog;
    RecordingUsers users;
    // The tokens come from the storage the services keep them in.
    test::TestTunnelHost tunnelHost;
    // The owner's objects; `tearDownOwner` ends them as the owner's teardown does, after which `app` is gone.
    std::unique_ptr<ApplicationObjects> owned = std::make_unique<ApplicationObjects>(
        *storage, ShellPorts{toasts, dialog, navigator, texts, users}, connectivityFacility, names, tunnelHost.host(),
        [this] { return deviceFacts(); });
    ApplicationObjects& app = *owned;

    void tearDownOwner() { owned.reset(); }
};

}  // namespace service_test
