#pragma once
// The access-code help: where a network's access code is shown on the device.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/info_bottom_sheet.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Opens the shared help sheet in its access-code layout over the application's
// navigator. Thread rule: UI thread. Not guaranteed: that a sheet shows when no route
// does yet (then nothing opens).
class HubAccessCodeInfoSheet : public QObject {
    Q_OBJECT

public:
    static constexpr double kImageHeight = 170;

    HubAccessCodeInfoSheet(InfoBottomSheet& sheets, const TranslationPort& texts, QObject* parent = nullptr)
        : QObject(parent), _sheets(sheets), _texts(texts) {}

    // Completes once the sheet has closed.
    base::Future<void> showSheet();
    Q_INVOKABLE void show();

private:
    InfoBottomSheet& _sheets;
    const TranslationPort& _texts;
};

struct HubAccessCodeInfoSheetQml {
    Q_GADGET
    QML_FOREIGN(lumvale::HubAccessCodeInfoSheet)
    QML_SINGLETON
    QML_NAMED_ELEMENT(HubAccessCodeInfoSheet)

public:
    static HubAccessCodeInfoSheet* create(QQmlEngine* engine, QJSEngine*) {
        return providedQmlSingleton<HubAccessCodeInfoSheet>(engine);
    }
};

}  // namespace lumvale
