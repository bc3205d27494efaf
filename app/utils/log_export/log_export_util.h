#pragma once
// Saves a fresh copy of the application's log into a folder the user picks,
// and tells the outcome with a toast. A failure other than a missing log file
// is written to the log with the stage it happened in.
//
// Thread rule: UI thread only. Not guaranteed: two exports started together
// each run on their own; nothing orders them.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/utils/log_export/folder_picker.h"
#include "app/utils/log_export/log_export_file.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class LogExportUtil {
public:
    // The path of a fresh copy of the log file, or none when there is none
    // (real: Logan::exportLogFile); fails when the copy fails.
    using SnapshotSource = std::function<base::Future<std::optional<std::string>>()>;

    LogExportUtil(FolderPicker& picker, AppToastPort& toasts, const TranslationPort& texts, LogExportFile& files,
                  SnapshotSource snapshot);

    // Never fails towards the caller.
    base::Future<void> exportLogs();

private:
    FolderPicker& _picker;
    AppToastPort& _toasts;
    const TranslationPort& _texts;
    LogExportFile& _files;
    SnapshotSource _snapshot;
    base::Lifetime _lifetime;
};

// The translation of `key` with "@path@" replaced by `path`.
std::string translateWithPath(const TranslationPort& texts, std::string_view key, const std::string& path);

}  // namespace lumvale
