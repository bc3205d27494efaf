/*
 * There is no address here, so callers must handle the empty optional.
 */
#include "app/pages/connection/join/scan_qrcode/camera_settings_page.h"

namespace lumvale {

std::optional<std::string> cameraSettingsAddress() { return std::nullopt; }

}  // namespace lumvale
