/*
 * Reads a script from the application's resources, treating one that cannot be opened as a
 * programming error.
 */
#include "app/tool/tool_script.h"

#include <QFile>

#include <stdexcept>

namespace lumvale {

std::string toolScript(const char* name) {
    QFile file(QStringLiteral(":/lumvale/tool/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) throw std::logic_error(std::string("The script ") + name + " is missing");
    return file.readAll().toStdString();
}

}  // namespace lumvale
