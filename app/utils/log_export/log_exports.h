#pragma once
// The two log exports of the About page over their neighbours, for the owner
// of the application's objects to build in one piece.
//
// Thread rule: UI thread only.
#include "app/utils/log_export/device_log_export_util.h"
#include "app/utils/log_export/log_export_file.h"
#include "app/utils/log_export/log_export_util.h"
#include "app/utils/logan/logan.h"

#include <QDir>

namespace lumvale {

struct LogExports {
    LogExports(AppToastPort& toasts, const TranslationPort& texts, FolderPicker& picker,
               const DeviceConnectInfoSource& network)
        : app(picker, toasts, texts, files, &Logan::exportLogFile),
          device(network, picker, toasts, texts, files, QDir::tempPath()) {}

    LogExportFile files;
    // The application's log.
    LogExportUtil app;
    // The gateway device's log.
    DeviceLogExportUtil device;
};

}  // namespace lumvale
