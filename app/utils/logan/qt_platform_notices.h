#pragma once
// Qt's notices that its platform plug-in lacks something, as warning lines of the log instead
// of the person's terminal.
#include <QString>
#include <QtGlobal>

namespace lumvale {

// If Qt's message is an uncategorised warning that opens "This plugin does not support ",
// its platform plug-in's notice that it lacks something a caller asked for (a window feature,
// as "... raise()", "... setting window opacity" or "... propagateSizeHints()", but also a
// graphics context, a platform service or a font database's part), writes it to the log as
// a "CODE" record tagged "Qt", "warning: " + message, and returns true; else returns false
// and leaves the message to the caller. A platform without a window manager (offscreen)
// lacks many of them; the client works on without them and the person can do nothing about
// them. Qt writes these notices without a category and, in a release build, without their
// place, so their wording tells them: every other message (the QML engine's warnings among
// them) is left alone. Thread rule: any thread.
bool logPlatformNotice(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace lumvale
