#pragma once
// The platform's share sheet as a plug-in: hands a text to the system's sharing
// so the user can pass it on through any application that takes text.
#include "base/async/future.h"
#include "engine/plugin_registry.h"

#include <stdexcept>
#include <string>

namespace engine {

// The platform has no share sheet, or it would not open one.
class SharePlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SharePlugin : public Plugin {
public:
    static constexpr char kRegistrarName[] = "SharePlugin";

    // Opens the share sheet with `text`; `subject` is used where the target takes one
    // (e-mail). Completes once the sheet is open; fails with SharePlatformError when it
    // cannot be opened.
    virtual base::Future<void> shareText(std::string text, std::string subject) = 0;
};

}  // namespace engine
