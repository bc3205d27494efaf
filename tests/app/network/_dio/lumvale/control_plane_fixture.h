#pragma once
// A control plane for the client to talk to: the stand-in over real TLS, the
// deployment settings pointing every region at it, the signing key, stored
// tokens, English texts, a recording app shell and a scriptable connectivity.
#include "app/configs/deployment_settings.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_dio/lumvale/control_plane_tokens.h"
#include "app/network/network_connectivity.h"
#include "standins/control_plane/control_plane_standin.h"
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

inline constexpr const char* kUserToken = "user-token-1";
inline constexpr const char* kGuestToken = "guest-token-1";

struct StoredTokens : ControlPlaneTokens {
    std::optional<std::string> user = kUserToken;
    std::optional<std::string> guest = kGuestToken;
    std::optional<std::string> userToken() const override { return user; }
    std::optional<std::string> guestToken() const override { return guest; }
};

struct EnglishTexts : TranslationPort {
    std::string translate(std::string_view key) const override {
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
        return it == texts.end() ? std::string(key) : it->second;
    }
};

// Records what the app shell was asked to show, in order.
struct RecordingToasts : AppToastPort {
    std::vector<std::string> events;
    bool failShowLoading = false;
    void showLoading() override {
        events.push_back("showLoading");
        if (failShowLoading) throw std::runtime_error("overlay broke");
    }
    void close() override { events.push_back("close"); }
    void showFailure(const std::string& text) override { events.push_back("failure:" + text); }
};

struct Connectivity {
    std::vector<ConnectivityResult> results{ConnectivityResult::wifi};
    bool fails = false;
    int queries = 0;
};

class ScriptedConnectivity : public NetworkConnectivity {
public:
    explicit ScriptedConnectivity(std::shared_ptr<Connectivity> state) : _state(std::move(state)) {}
    base::Future<std::vector<ConnectivityResult>> checkConnectivity() override {
        ++_state->queries;
        if (_state->fails) throw std::runtime_error("no connectivity service");
        co_return _state->results;
    }

private:
    std::shared_ptr<Connectivity> _state;
};

inline std::shared_ptr<const SignatureKeyPair> signatureKey() {
    static const auto key = std::make_shared<const SignatureKeyPair>();
    return key;
}

class ControlPlaneFixture : public ::testing::Test {
protected:
    ControlPlaneFixture() {
        standin.acceptUserToken(kUserToken);
        standin.acceptGuestToken(kGuestToken);
        DeploymentSettings settings = DeploymentSettings::current();
        for (ApiRegionSettings& region : settings.regions) region.host = "localhost:" + std::to_string(port);
        settings.controlPlanePublicKeyPem = signatureKey()->publicKeyPem().toStdString();
        _previousSettings = DeploymentSettings::install(std::move(settings));
        _previousTokens = ControlPlaneTokens::registerTokens(&tokens);
        _previousTexts = TranslationPort::registerPort(&texts);
        _previousToasts = AppToastPort::registerPort(&toasts);
        NetworkConnectivity::registerFactory(
            [state = connectivity] { return std::make_unique<ScriptedConnectivity>(state); });
    }
    ~ControlPlaneFixture() override {
        NetworkConnectivity::registerFactory({});
        AppToastPort::registerPort(_previousToasts);
        TranslationPort::registerPort(_previousTexts);
        ControlPlaneTokens::registerTokens(_previousTokens);
        DeploymentSettings::install(std::move(_previousSettings));
    }

    ControlPlaneStandin standin{sharedTestAuthority(), {.signatureKey = signatureKey()}};
    quint16 port = standin.listen();
    StoredTokens tokens;
    EnglishTexts texts;
    RecordingToasts toasts;
    std::shared_ptr<Connectivity> connectivity = std::make_shared<Connectivity>();
    // What the client logs (the connection traces among it) stays out of the log file.
    logan_test::LoganCapture log;

private:
    DeploymentSettings _previousSettings;
    const ControlPlaneTokens* _previousTokens = nullptr;
    const TranslationPort* _previousTexts = nullptr;
    AppToastPort* _previousToasts = nullptr;
};

}  // namespace control_plane_test
