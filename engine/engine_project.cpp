/*
 * Derives the application's paths from one data folder by joining names, without checking that
 * anything exists there.
 */
#include "engine/engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace engine {

EngineProject::EngineProject(QString dataFolder) : _dataFolder(std::move(dataFolder)) {}

// applicationDirPath() needs the QCoreApplication instance, so call this only after creating it.
EngineProject EngineProject::besideExecutable() {
    return EngineProject(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));
}

QString EngineProject::assetsPath() const { return QDir(_dataFolder).filePath(QStringLiteral("assets")); }

QString EngineProject::applicationLibraryPath() const { return QDir(_dataFolder).filePath(QStringLiteral("app.so")); }

}  // namespace engine
