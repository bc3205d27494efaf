#pragma once
// What the control-plane client needs of the app shell: the loading overlay, the
// failure and success toasts, translated texts, the notice dialog, the navigator and the user
// controller. The owner of the application hands them to the client by
// constructor; where no shell exists (headless runs) nothing is shown, a key
// reads as the key itself, as the translation tables answer for a key they
// lack, and nothing navigates.
#include "app/network/_dio/lumvale/user_controller_port.h"
#include "base/async/future.h"
#include "base/json.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class AppToastPort {
public:
    virtual ~AppToastPort() = default;
    // Shows the one process-wide modal loading overlay (once; a further call does nothing).
    virtual void showLoading() = 0;
    // Clears the loading flag and removes the loading overlay; toasts run out by themselves.
    virtual void close() = 0;
    // A failure toast with `text`; returns at once.
    virtual void showFailure(const std::string& text) = 0;
    // A success toast with `text` (trimmed; an empty text shows the translation
    // of "toast_operationSuccessful"); returns at once.
    virtual void showSuccess(const std::string& text) = 0;
};

// The notice dialog that a tap outside cannot dismiss.
class TipDialogPort {
public:
    virtual ~TipDialogPort() = default;
    // Shows `message` with a confirm button that calls `onConfirm`; completes when
    // the dialog has closed. Needs the navigator's build context.
    virtual base::Future<void> show(std::string message, std::function<void()> onConfirm) = 0;
};

// The route names the client navigates to or looks at.
inline constexpr const char* kLoginPageRoute = "/loginPage";
inline constexpr const char* kHomePageRoute = "/homePage";

class AppNavigatorPort {
public:
    virtual ~AppNavigatorPort() = default;
    // The name of the current route (available at any time).
    virtual std::string currentRoute() const = 0;
    // False until the first screen is built; dialogs need it.
    virtual bool hasBuildContext() const = 0;
    // Replaces every route by `route`, with its argument map when given.
    virtual base::Future<void> replaceAllRoutes(std::string route, std::optional<base::Json> arguments) = 0;
    // Pushes `route` onto the current one.
    virtual base::Future<void> pushRoute(std::string route, std::optional<base::Json> arguments) = 0;
};

// The texts of the current language.
class TranslationPort {
public:
    using Params = std::map<std::string, std::string, std::less<>>;

    virtual ~TranslationPort() = default;
    // The key's text in the current language.
    virtual std::string translate(std::string_view key) const = 0;
    // The key's text with each named placeholder replaced by its parameter.
    virtual std::string translate(std::string_view key, const Params& params) const = 0;
};

// The shell as the control-plane client uses it. Every port outlives the client.
struct ShellPorts {
    AppToastPort& toasts;
    TipDialogPort& dialogs;
    AppNavigatorPort& navigator;
    const TranslationPort& texts;
    UserControllerPort& users;
};

}  // namespace lumvale
