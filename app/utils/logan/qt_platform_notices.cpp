#include "app/utils/logan/qt_platform_notices.h"

#include "app/utils/logan/logan.h"

#include <cstring>

namespace lumvale {

namespace {

// How every default of Qt's platform window and integration opens its notice of what the
// platform plug-in does not implement.
constexpr QLatin1String kLacking("This plugin does not support ");

}  // namespace

bool logPlatformNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool uncategorised = !context.category || std::strcmp(context.category, "default") == 0;
    if (type != QtWarningMsg || !uncategorised || !message.startsWith(kLacking)) return false;
    Logan::code("warning: " + message.toStdString(), /*isWrite=*/true, std::string("Qt"));
    return true;
}

}  // namespace lumvale
