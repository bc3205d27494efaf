/*
 * Opens the binding-code page and turns the text it closes with into the guide's next move: go on
 * to the device list, close with the same word for the guide's own opener, or stay. The help sheet
 * is shown without waiting for its outcome.
 */
#include "app/pages/personal/device_guide/device_guide_logic.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/routes/app_router.h"
#include "app/widgets/info_bottom_sheet.h"
#include "base/async/combinators.h"

#include <QPointer>

namespace lumvale {

namespace {

QString text(const TranslationPort& texts, const char* key) { return QString::fromStdString(texts.translate(key)); }

}  // namespace

// An empty `fromPage` is replaced here, so the binding-code page is passed a non-empty origin.
DeviceGuideLogic::DeviceGuideLogic(AppRouter& router, InfoBottomSheet& sheets, const TranslationPort& texts,
                                   QString fromPage)
    : _router(router),
      _sheets(sheets),
      _texts(texts),
      _fromPage(fromPage.isEmpty() ? QString::fromLatin1(kDefaultFromPage) : std::move(fromPage)) {}

void DeviceGuideLogic::openBindingCode() { base::spawn(_openBindingCode()); }

base::Future<void> DeviceGuideLogic::_openBindingCode() {
    const QPointer<DeviceGuideLogic> self(this);
    const base::Future<QVariant> closed =
        _router.push(QStringLiteral("/bindingCodePage"), QVariantMap{{QStringLiteral("fromPage"), _fromPage}});
    const QVariant result = co_await closed;
    if (!self) co_return;
    // Only a real QString counts. A page closed without a result, or with another type, gives an
    // empty outcome that matches neither word, and the guide stays open.
    const QString outcome = result.metaType() == QMetaType::fromType<QString>() ? result.toString() : QString();
    if (outcome == QStringLiteral("navigateToDeviceList")) {
        // The user may have moved on during the wait; without this check the replacement could hit
        // a page that is not the guide.
        const Route* top = _router.navigator().top();
        if (!top || top->controller() != this) co_return;
        (void)_router.pushReplacement(QStringLiteral("/deviceListPage"));
    } else if (outcome == QStringLiteral("refreshDeviceList")) {
        closeRouteLater(_router.navigator(), this, outcome);
    }
}

void DeviceGuideLogic::showHelpBottomSheet() {
    base::spawn(_sheets.show(text(_texts, "base_gotIt"), text(_texts, "device_guide_helpContent"),
                             QStringLiteral("qrc:/asset/svg/device_binding_code.svg"),
                             text(_texts, "device_guide_helpTitle"), 170.0));
}

}  // namespace lumvale
