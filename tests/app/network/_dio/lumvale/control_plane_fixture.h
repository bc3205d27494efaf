/*
 * Builds a complete control-plane client around a local TLS server and lets a test steer what
 * surrounds it. Member order is set-up order: the server listens before its port is used, the
 * context is made from the members above it, and the client from the context. The constructor body
 * then installs settings that lead to that port, and the destructor puts the earlier ones back.
 * Tests change the plain fields of the fakes, such as tokens or connectivity, and read back what
 * was recorded.
 */
#pragma once
// A control plane for the client to talk to: the stand-in over real TLS, the
// deployment settings pointing every region at it, the signing key, stored
// tokens, English texts, a recording app shell, a scriptable connectivity and
// in-memory storage, gathered in the context a client is built with.
#include "app/configs/deployment_settings.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_dio/lumvale/control_plane_context.h"
#include "app/network/_dio/lumvale/control_plane_tokens.h"
#include "app/network/network_connectivity.h"
#include "app/network/ox_tolvar.h"
#include "app/provider/headless_shell.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "standins/control_plane/control_plane_standin.h"
#include "tests/app/network/api_routing.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lumvale;

namespace control_plane_test {

// The server is told to accept these strings and StoredTokens hands out the same ones, so a call
// is authorised without further set-up.
inline constexpr const char* kUserToken = "user-token-1";
inline constexpr const char* kGuestToken = "guest-token-1";

// Setting a field to nullopt makes that token absent for the client; what the server accepts does
// not change.
struct StoredTokens : ControlPlaneTokens {
    std::optional<std::string> user = kUserToken;
    std::optional<std::string> guest = kGuestToken;
    std::optional<std::string> userToken() const override { return user; }
    std::optional<std::string> guestToken() const override { return guest; }
};

struct EnglishTexts : TranslationPort {
    std::string translate(std::string_view key) const override {
        // Built once, on the first call. The transparent std::less<> lets find take the
        // string_view without making a std::string.
        static const std::map<std::string, std::string, std::less<>> texts = {
            {"base_connectTimeout", "Connect Timeout"},
            {"base_sendTimeout", "Send Timeout"},
            {"base_receiveTimeout", "Receive Timeout"},
            {"base_cancelRequired", "Cancel Required"},
            {"base_noNetworkTip", "Please check your network"},
            {"error_accountLoginElsewhere", "Account Login Elsewhere"},
            {"error_accountTokenInvalid", "Token Invalid"},
            {"error_userEmailExpired", "Email verification code has expired"},
            {"error_user2FAError", "2FA code error"},
            {"error_verificationCodeLimit", "Verification code error attempts exceeded the limit"},
        };
        auto it = texts.find(key);
        // A key with no text is returned itself, so a missing entry shows up in the test's output
        // as the key.
        return it == texts.end() ? std::string(key) : it->second;
    }
    // The parameters are dropped, as none of the texts above has a placeholder to fill.
    std::string translate(std::string_view key, const Params&) const override { return translate(key); }
};

// Records what the app shell was asked to show, in order.
struct RecordingToasts : AppToastPort {
    std::vector<std::string> events;
    bool failShowLoading = false;
    void showLoading() override {
        // Recorded before the throw, so a failing overlay still leaves its "showLoading" entry.
        events.push_back("showLoading");
        if (failShowLoading) throw std::runtime_error("overlay broke");
    }
    void close() override { events.push_back("close"); }
    void showFailure(const std::string& text) override { events.push_back("failure:" + text); }
    void showSuccess(const std::string& text) override { events.push_back("success:" + text); }
};

// Kept apart from the facility that reads it, so a test can change the answers after the client
// has been built.
struct Connectivity {
    std::vector<ConnectivityResult> results{ConnectivityResult::wifi};
    bool fails = false;
    int queries = 0;
};

// Holds a reference to its state, which therefore has to be declared before it and outlive it.
class ScriptedConnectivity : public NetworkConnectivity {
public:
    explicit ScriptedConnectivity(Connectivity& state) : _state(state) {}
    base::Future<std::vector<ConnectivityResult>> checkConnectivity() override {
        // Counted before the failure check, so queries that fail are included.
        ++_state.queries;
        // The body is a coroutine because of its co_return, so this exception goes to the
        // coroutine's promise and not straight to the caller.
        if (_state.fails) throw std::runtime_error("no connectivity service");
        co_return _state.results;
    }
    base::Stream<std::vector<ConnectivityResult>> onConnectivityChanged() override { return _changes.stream(); }

private:
    Connectivity& _state;
    base::StreamController<std::vector<ConnectivityResult>> _changes;
};

// One key pair for the whole program, made on first use. The server receives the pair and the
// settings its public half, so both must come from here to match.
inline std::shared_ptr<const SignatureKeyPair> signatureKey() {
    static const auto key = std::make_shared<const SignatureKeyPair>();
    return key;
}

class ControlPlaneFixture : public ::testing::Test {
protected:
    // Runs after all members are built, client included, so the new settings reach only what is
    // read from now on.
    ControlPlaneFixture() {
        standin.acceptUserToken(kUserToken);
        standin.acceptGuestToken(kGuestToken);
        DeploymentSettings settings = DeploymentSettings::current();
        // With port 40001 each region's host becomes "localhost:40001".
        for (ApiRegionSettings& region : settings.regions) region.host = "localhost:" + std::to_string(port);
        settings.controlPlanePublicKeyPem = signatureKey()->publicKeyPem().toStdString();
        // install returns the settings it replaces, which the destructor needs.
        _previousSettings = DeploymentSettings::install(std::move(settings));
    }
    // The body runs before any member is destroyed, so the server is still there while the
    // settings change back.
    ~ControlPlaneFixture() override { DeploymentSettings::install(std::move(_previousSettings)); }

    ControlPlaneStandin standin{sharedTestAuthority(), {.signatureKey = signatureKey()}};
    quint16 port = standin.listen();
    StoredTokens tokens;
    EnglishTexts texts;
    RecordingToasts toasts;
    // The navigator, dialog and user controller where a test records none.
    HeadlessShell headless;
    Connectivity connectivity;
    ScriptedConnectivity connectivityFacility{connectivity};
    std::shared_ptr<AppStorage> storage = storage_test::memoryAppStorage();
    test::UnknownNames names;
    test::ApiRouting routing{storage->network(), names};
    LoganHttpRecorder httpLog;
    // The recording toasts and the English texts take their own places; the headless shell fills
    // the remaining three.
    ControlPlaneContext context{tokens,
                                *storage,
                                &connectivityFacility,
                                ShellPorts{toasts, headless, headless, texts, headless},
                                routing.known,
                                routing.bypass,
                                httpLog};
    // A client that renews no guest token.
    OxTolvar client{context, nullptr};
    // What the client logs (the connection traces among it) stays out of the log file.
    logan_test::LoganCapture log;

private:
    DeploymentSettings _previousSettings;
};

}  // namespace control_plane_test
