#pragma once
// Where the engine finds the application: the folder "data" beside the host
// executable holds the asset folder and the application library; the project
// also carries the arguments for the application's entry point.
#include <QString>

#include <string>
#include <vector>

namespace engine {

class EngineProject {
public:
    explicit EngineProject(QString dataFolder);
    // <folder of the running executable>/data
    static EngineProject besideExecutable();

    QString assetsPath() const;              // data/assets
    QString applicationLibraryPath() const;  // data/app.so

    const std::vector<std::string>& entrypointArguments() const { return _entrypointArguments; }
    void setEntrypointArguments(std::vector<std::string> arguments) { _entrypointArguments = std::move(arguments); }

private:
    QString _dataFolder;
    std::vector<std::string> _entrypointArguments;
};

}  // namespace engine
