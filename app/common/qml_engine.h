#pragma once
// Setting up a QML engine for the application's modules.
#include "ox_uikit/qml_singleton.h"

#include <QQmlEngine>

namespace lumvale {

// Lets `engine` import the compiled-in modules ("OxUiKit" for the kit, "Lumvale" for
// the application's views) and links their type registrations into the program.
void prepareQmlEngine(QQmlEngine& engine);

}  // namespace lumvale
