#pragma once
// The device guide's controller. It keeps no state: it opens the binding-code page for
// the screen the guide came from and acts on how that page closes, and it opens the
// help sheet.
#include "base/async/future.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

class AppRouter;
class InfoBottomSheet;
class TranslationPort;

// Thread rule: UI thread. Lives as long as its route. Not guaranteed: a binding-code
// result that arrives once the guide is no longer on top changes nothing.
class DeviceGuideLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(QString fromPage READ fromPage CONSTANT)

public:
    static constexpr const char* kRegistration = "DeviceGuideLogic";
    // Where the guide says it came from when its caller says nothing.
    static constexpr const char* kDefaultFromPage = "deviceGuide";

    // `fromPage`: the route argument, or empty for the default.
    DeviceGuideLogic(AppRouter& router, InfoBottomSheet& sheets, const TranslationPort& texts, QString fromPage);

    QString fromPage() const { return _fromPage; }

    // Opens "/bindingCodePage" with {"fromPage"} and acts on its result.
    Q_INVOKABLE void openBindingCode();
    base::Future<void> _openBindingCode();
    Q_INVOKABLE void showHelpBottomSheet();

private:
    AppRouter& _router;
    InfoBottomSheet& _sheets;
    const TranslationPort& _texts;
    QString _fromPage;
};

}  // namespace lumvale
