// The application library's one exported symbol: the host calls it once its
// window, engine, plug-ins and channels exist.
#include "engine/app_context.h"

extern "C" __attribute__((visibility("default"))) void lumvale_app_main(engine::AppContext* context, int argc,
                                                                        const char* const* argv) {
    // The application ignores its arguments; start-up proper comes with the shell.
    (void)context;
    (void)argc;
    (void)argv;
}

// The host resolves the symbol by name; keep its type in step with the engine's.
static_assert(std::is_same_v<decltype(&lumvale_app_main), engine::AppEntryPoint>);
