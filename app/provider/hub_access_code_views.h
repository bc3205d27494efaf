#pragma once
// What the access-code panel's views use of the application: its clipboard (the
// `ViewClipboard` singleton) and the access-code help (the `HubAccessCodeInfoSheet`
// singleton), given to the engine once the application's objects exist.
#include "app/pages/connection/hub/widgets/hub_access_code_info_sheet.h"
#include "app/widgets/view_clipboard.h"

#include <QQmlEngine>

namespace lumvale {

// Thread rule: UI thread. The engine, the reader, the sheets and the texts outlive it;
// the views that use it go before it.
struct HubAccessCodeViews {
    HubAccessCodeViews(QQmlEngine& engine, ClipboardTextReader& clipboardReader, InfoBottomSheet& sheets,
                       const TranslationPort& texts)
        : clipboard(clipboardReader), infoSheet(sheets, texts) {
        provideQmlSingleton(engine, clipboard);
        provideQmlSingleton(engine, infoSheet);
    }
    HubAccessCodeViews(const HubAccessCodeViews&) = delete;
    HubAccessCodeViews& operator=(const HubAccessCodeViews&) = delete;

    ViewClipboard clipboard;
    HubAccessCodeInfoSheet infoSheet;
};

}  // namespace lumvale
