#pragma once
// A warning that a screen prints fails the test that was running: a binding loop, a failed
// binding or handler, a QML console warning, or Qt Quick refusing what a view asked of an
// item (a focus change it cannot make). The client would print each of them on a person's
// terminal, so each is a fault of its screen, whether or not the test's checks notice it.
//
// Qt's other messages pass as they are (a platform plug-in without window opacity, an image
// reader's complaint about a broken file, a socket's): they tell of the machine or of
// input a test chose, not of a screen. Warnings printed by other processes (a real
// client a test starts) are not seen here.
#include <QString>
#include <QtGlobal>

namespace test {

// Whether Qt's message is a screen's warning: the QML engine's (its text begins with
// the place in the QML document, or "<Unknown File>" where it has none), a QML console
// warning or error, or a Qt Quick item's own complaint.
bool isScreenWarning(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Installs, for the whole test process, a message handler that prints every message as
// the handler before it did and fails the running test on each screen warning, with the
// warning's text. Called once by the tests' main, on the main thread; the handler runs on
// whichever thread logs (GoogleTest records failures from any thread).
void failTestsOnScreenWarnings();

}  // namespace test
