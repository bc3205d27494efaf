/*
 * Completes each asynchronous shell call without acting, so awaiting callers carry on.
 */
#include "app/provider/headless_shell.h"

namespace lumvale {

// The confirm callback is dropped uncalled: nothing counts as confirmed.
base::Future<void> HeadlessShell::show(std::string, std::function<void()>) { co_return; }

base::Future<void> HeadlessShell::replaceAllRoutes(std::string, std::optional<base::Json>) { co_return; }

base::Future<void> HeadlessShell::pushRoute(std::string, std::optional<base::Json>) { co_return; }

base::Future<void> HeadlessShell::clearUserInfo() { co_return; }

}  // namespace lumvale
