// The application library's one exported symbol: the host calls it once its
// window, engine, plug-ins and channels exist.
#include "app/provider/application_owner.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/qml_warning_log.h"
#include "engine/app_context.h"

extern "C" __attribute__((visibility("default"))) void lumvale_app_main(engine::AppContext* context, int argc,
                                                                        const char* const* argv) {
    // Uncaught errors of every kind reach the log before anything else runs.
    lumvale::CrashReporter::install();
    lumvale::logQmlWarnings(context->qmlEngine());
    context->setEventDeliveryGuard(&lumvale::CrashReporter::deliverGuarded);
    // The application ignores its arguments.
    (void)argc;
    (void)argv;
    lumvale::runApplication(*context);
}

// The host resolves the symbol by name; keep its type in step with the engine's.
static_assert(std::is_same_v<decltype(&lumvale_app_main), engine::AppEntryPoint>);
