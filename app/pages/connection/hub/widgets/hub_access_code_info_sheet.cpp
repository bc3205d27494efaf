/*
 * Opens the access-code help by handing translated texts and a picture to the shared sheet, either
 * awaited or detached.
 */
#include "app/pages/connection/hub/widgets/hub_access_code_info_sheet.h"

#include "base/async/combinators.h"

namespace lumvale {

namespace {

QString text(const TranslationPort& texts, const char* key) { return QString::fromStdString(texts.translate(key)); }

}  // namespace

base::Future<void> HubAccessCodeInfoSheet::showSheet() {
    return _sheets.show(text(_texts, "base_gotIt"), text(_texts, "scan_accessCodeHowToSteps"),
                        QStringLiteral("qrc:/asset/svg/device_access_code.svg"), text(_texts, "scan_whereIsAccessCode"),
                        kImageHeight, InfoBottomSheetVariant::accessCode260907);
}

// Detached, since a QML caller has no future to await and learns nothing of the closing.
void HubAccessCodeInfoSheet::show() { base::spawn(showSheet()); }

}  // namespace lumvale
