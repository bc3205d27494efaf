#pragma once
// The app shell while no screen exists: nothing is shown, nothing navigates, a
// key reads as the key itself (as the translation tables answer for a key they
// lack) and there is no signed-in user to tell. The owner hands its toast,
// dialog and navigator ports to the control-plane client until the screens
// provide the real ones; the user port is the owner's user controller, and
// this one serves clients built without it.
//
// Thread rule: UI thread only, like every shell port.
#include "app/network/_dio/lumvale/app_shell_ports.h"

namespace lumvale {

class HeadlessShell final : public AppToastPort,
                            public TipDialogPort,
                            public AppNavigatorPort,
                            public TranslationPort,
                            public UserControllerPort {
public:
    ShellPorts ports() { return ShellPorts{*this, *this, *this, *this, *this}; }

    void showLoading() override {}
    void close() override {}
    void showFailure(const std::string&) override {}
    void showSuccess(const std::string&) override {}

    // Completes at once: there is no dialog to wait for.
    base::Future<void> show(std::string message, std::function<void()> onConfirm) override;

    std::string currentRoute() const override { return {}; }
    bool hasBuildContext() const override { return false; }
    base::Future<void> replaceAllRoutes(std::string route, std::optional<base::Json> arguments) override;
    base::Future<void> pushRoute(std::string route, std::optional<base::Json> arguments) override;

    std::string translate(std::string_view key) const override { return std::string(key); }
    std::string translate(std::string_view key, const Params&) const override { return std::string(key); }

    base::Future<void> clearUserInfo() override;
};

}  // namespace lumvale
