#pragma once
// Asks the user for a folder. The real one is the platform's folder dialog
// (qt_folder_picker.h); tests answer with a folder of their own.
//
// Thread rule: UI thread only.
#include "base/async/future.h"

#include <optional>
#include <string>

namespace lumvale {

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folder's path, or none when the user cancelled; `title` heads the dialog.
    virtual base::Future<std::optional<std::string>> pickFolder(const std::string& title) = 0;
};

}  // namespace lumvale
