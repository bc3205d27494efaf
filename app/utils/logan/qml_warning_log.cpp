/*
 * Forwards the QML engine's warnings signal to the log, one record for each warning in the list.
 */
#include "app/utils/logan/qml_warning_log.h"

#include "app/utils/logan/logan.h"

#include <QQmlEngine>
#include <QQmlError>

namespace lumvale {

void logQmlWarnings(QQmlEngine& engine) {
    // The engine is also the context object, so the connection ends with it and the lambda runs in
    // its thread.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            QString line = QStringLiteral("warning");
            if (warning.url().isValid()) {
                line += QStringLiteral(" %1:%2:%3").arg(warning.url().toString()).arg(warning.line()).arg(warning.column());
            }
            line += QStringLiteral(": ") + warning.description();
            Logan::code(line.toStdString(), /*isWrite=*/true, std::string("QML"));
        }
    });
}

}  // namespace lumvale
