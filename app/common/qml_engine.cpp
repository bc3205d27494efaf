#include "app/common/qml_engine.h"

// Generated with the two QML modules: each registers the module's C++ types.
void qml_register_types_OxUiKit();
void qml_register_types_Lumvale();

namespace lumvale {

void prepareQmlEngine(QQmlEngine& engine) {
    // The modules' files are compiled in under this path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The modules live in static libraries, whose generated registration objects the
    // linker would drop as unreferenced; they register themselves once linked.
    [[maybe_unused]] volatile auto kit = &qml_register_types_OxUiKit;
    [[maybe_unused]] volatile auto views = &qml_register_types_Lumvale;
}

}  // namespace lumvale
