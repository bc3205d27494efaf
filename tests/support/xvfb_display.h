#pragma once
// An X display of the test's own: Xvfb on a display number it picks itself, for what must
// be drawn through an X server (the real client's window, Qt Quick's OpenGL renderer). The
// server ends with this object.
//
// Thread rule: the test's thread. It does not end the display's clients.
#include "tests/support/run_loop.h"

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

namespace test {

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay() { stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    // Starts the server with one screen of `screen` (24-bit colour): the display's name
    // (":N"), or "" with a test failure.
    QString start(QSize screen) {
        // Xvfb picks a free display and writes its number on the descriptor given.
        _server.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        QByteArray number;
        if (!runUntil([&] {
                number += _server.readAllStandardOutput();
                return number.contains('\n') || _server.state() == QProcess::NotRunning;
            })) {
            ADD_FAILURE() << "Xvfb gave no display";
            return {};
        }
        if (!number.contains('\n')) {
            ADD_FAILURE() << "Xvfb ended: " << _server.readAllStandardError().toStdString();
            return {};
        }
        return QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    void stop() {
        if (_server.state() == QProcess::NotRunning) return;
        _server.kill();
        runUntil([&] { return _server.state() == QProcess::NotRunning; });
    }

private:
    QProcess _server;
};

}  // namespace test
