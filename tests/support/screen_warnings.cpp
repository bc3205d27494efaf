#include "tests/support/screen_warnings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test {
namespace {

QtMessageHandler previousHandler = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler) previousHandler(type, context, message);
    if (isScreenWarning(type, context, message)) ADD_FAILURE() << "a screen warned: " << message.toStdString();
}

}  // namespace

bool isScreenWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) return false;
    // console.warn and console.error of a QML document.
    if (context.category && (std::strcmp(context.category, "qml") == 0 || std::strcmp(context.category, "js") == 0)) {
        return true;
    }
    // The engine's warnings begin with their document's place; the complaints of Qt
    // Quick's items with the item's class.
    for (const char* start : {"qrc:", "file:", "<Unknown File>:", "QQuick"}) {
        if (message.startsWith(QLatin1String(start))) return true;
    }
    return false;
}

void failTestsOnScreenWarnings() { previousHandler = qInstallMessageHandler(onMessage); }

}  // namespace test
