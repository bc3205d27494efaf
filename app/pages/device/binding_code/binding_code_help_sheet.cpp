/*
 * Looks up the sheet's texts by key and passes them, with the picture, to the shared sheet, whose
 * future it returns.
 */
#include "app/pages/device/binding_code/binding_code_help_sheet.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/info_bottom_sheet.h"

namespace lumvale {

base::Future<void> BindingCodeHelpSheet::show(InfoBottomSheet& sheets, const TranslationPort& texts) {
    // Borrows `texts` only while the arguments are built.
    const auto text = [&texts](const char* key) { return QString::fromStdString(texts.translate(key)); };
    return sheets.show(text("base_gotIt"), text("binding_code_helpContent"),
                       QStringLiteral("qrc:/asset/svg/device_binding_code.svg"), text("binding_code_helpTitle"),
                       imageHeight);
}

}  // namespace lumvale
