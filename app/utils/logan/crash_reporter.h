#pragma once
// Catches every error that nothing else handled and writes it to the log as
// one crash record, then lets the application go on running. The sources:
// - "zone": work started with base::spawn and failed futures nobody awaited;
// - "platform": exceptions out of event delivery (the application object's
//   notify override hands each delivery to deliverGuarded) and std::terminate;
// - "qt": Qt's own critical and fatal messages.
// The QML engine's warnings are no crash: qml_warning_log.h logs them as warnings. Of Qt's
// other messages, which the handler passes on to the terminal, the platform's notices of a
// window feature it lacks go to the log instead (qt_platform_notices.h).
#include "base/async/future.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class CrashReporter {
public:
    static constexpr std::string_view kZoneSource = "zone";
    static constexpr std::string_view kPlatformSource = "platform";
    static constexpr std::string_view kFrameworkSource = "qt";

    // Installs the hooks once; later calls do nothing.
    static void install();
    // Restores the handlers that install replaced.
    static void uninstall();

    // The error handler of spawned work.
    static void onZoneError(std::exception_ptr error, std::optional<std::string> stack);
    // Runs one event delivery; an exception out of it is recorded and the event
    // counts as not handled. Without install the exception passes on.
    static bool deliverGuarded(const std::function<bool()>& deliver);
    // Writes one crash record and waits until it is on disk; never fails. An
    // error that arrives while a record is being written is dropped.
    static base::Future<void> record(std::string error, std::optional<std::string> stack, std::string source,
                                     std::optional<std::string> context = std::nullopt,
                                     std::optional<std::string> library = std::nullopt);

    static std::string formatCrashMessage(std::string_view error, const std::optional<std::string>& stack,
                                          const std::optional<std::string>& context,
                                          const std::optional<std::string>& library, std::string_view source);

    // The calling thread's stack, or none where it cannot be had.
    static std::optional<std::string> currentStack();
};

}  // namespace lumvale
