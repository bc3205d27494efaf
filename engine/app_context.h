#pragma once
// What the application library receives from the host at its entry point.
//
// The application runs inside the host process but is built as a separate
// library: everything it uses of the host goes through this interface.
#include "engine/binary_messenger.h"
#include "engine/host_application.h"
#include "engine/plugin_registry.h"

#include <QString>

#include <functional>
#include <string_view>

class QQmlEngine;
class QQuickItem;

namespace engine {

class AppContext {
public:
    virtual ~AppContext() = default;

    // The application's side of the platform channels.
    virtual BinaryMessenger& messenger() = 0;
    virtual QQmlEngine& qmlEngine() = 0;
    // The item that shows the application; it fills the host's window. The
    // window appears after the first frame that shows a child of this item.
    virtual QQuickItem& view() = 0;
    virtual QString assetsPath() const = 0;
    virtual Plugin* plugin(std::string_view registrarName) = 0;
    // Wraps every event delivery of the host's loop from now on.
    virtual void setEventDeliveryGuard(EventDeliveryGuard guard) = 0;
    // Runs `handler` once as the engine begins to go away, before its plug-ins,
    // channels and QML engine: the application ends what uses them there.
    virtual void setShutdownHandler(std::function<void()> handler) = 0;

    template <class Interface>
    Interface* plugin() {
        return dynamic_cast<Interface*>(plugin(Interface::kRegistrarName));
    }
};

// The application library's one exported symbol. The application is free to
// ignore the arguments; they are the host's command-line arguments, without
// the program path, valid for the duration of the call.
using AppEntryPoint = void (*)(AppContext* context, int argc, const char* const* argv);
inline constexpr char kAppEntrySymbol[] = "lumvale_app_main";

}  // namespace engine
