#pragma once
// Qt's notices that the platform lacks a window feature, as warning lines of the log instead
// of the person's terminal.
#include <QString>
#include <QtGlobal>

namespace lumvale {

// If Qt's message is its platform plug-in's notice that it lacks a feature a window asked
// for ("This plugin does not support raise()", "... setting window opacity",
// "... propagateSizeHints()"), writes it to the log as a "CODE" record tagged "Qt",
// "warning: " + message, and returns true; else returns false and leaves the message to
// the caller. A platform without a window manager (offscreen) lacks them all; the window
// works on without them and the person can do nothing about them. Qt writes these notices
// without a category and, in a release build, without their place, so their wording tells
// them: every other message (the QML engine's warnings among them) is left alone. Thread
// rule: any thread.
bool logPlatformNotice(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace lumvale
