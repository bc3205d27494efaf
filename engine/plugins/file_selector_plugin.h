#pragma once
// The platform's file selector as a plug-in: the user picks one file to open.
#include "base/async/future.h"
#include "engine/plugin_registry.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {

// A group of file types the selector offers, as a label and its extensions (no dot).
struct FileTypeGroup {
    std::string label;
    std::vector<std::string> extensions;
};

class FileSelectorPlugin : public Plugin {
public:
    static constexpr char kRegistrarName[] = "FileSelectorPlugin";

    // The path of the file the user chose among `acceptedTypes`, or none when the user
    // cancelled. Completes once the selector has closed; fails when it cannot be shown.
    virtual base::Future<std::optional<std::string>> openFile(std::vector<FileTypeGroup> acceptedTypes) = 0;
};

}  // namespace engine
