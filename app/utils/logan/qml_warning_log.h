#pragma once
// The QML engine's warnings (a binding that failed, a type error in a handler) as
// warning lines of the log: the engine goes on running after them, so they are no crash.
class QQmlEngine;

namespace lumvale {

// Writes each warning of `engine` to the log as a "CODE" record tagged "QML":
// "warning " + place + ": " + description, the place being "url:line:column" where the
// engine knows it. Thread rule: the engine's thread.
void logQmlWarnings(QQmlEngine& engine);

}  // namespace lumvale
