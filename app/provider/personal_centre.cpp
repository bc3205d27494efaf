#include "app/provider/personal_centre.h"

#include "app/pages/personal/device_guide/device_guide_logic.h"
#include "app/pages/personal/security/security_logic.h"
#include "app/pages/personal/side_slide/side_slide_logic.h"
#include "app/pages/personal/update_dialog/navigator_update_dialog_context.h"
#include "app/provider/application_owner.h"
#include "app/provider/view_objects.h"

namespace lumvale {

PersonalCentre::PersonalCentre(AppControllers& controllers, ApplicationObjects& objects, const TranslationPort& texts,
                               base::Clock& clock)
    : objects(objects),
      texts(texts),
      language(controllers.appSetting),
      updateUtil(language, texts),
      sideSlide(SideSlideRegistry::Services{.users = &controllers.user,
                                            .storage = &objects.storage,
                                            .cloud = &objects.cloud,
                                            .device = &objects.device,
                                            .updates = &objects.updateManager,
                                            .clock = clock}) {}

std::unique_ptr<QObject> PersonalCentre::sideSlideLogic(ViewObjects& views) {
    return std::make_unique<SideSlideLogic>(sideSlide, views.appRouter);
}

std::unique_ptr<QObject> PersonalCentre::deviceGuideLogic(ViewObjects& views, const QVariant& arguments) {
    // The route table has checked the argument's type.
    const QString fromPage = arguments.toMap().value(QStringLiteral("fromPage")).toString();
    return std::make_unique<DeviceGuideLogic>(views.appRouter, views.infoSheets, texts, fromPage);
}

std::unique_ptr<QObject> PersonalCentre::securityLogic(ViewObjects& views) {
    return std::make_unique<SecurityLogic>(views.appRouter);
}

HubUpdateCheck PersonalCentre::updateCheck(ViewObjects* views) {
    if (!views) return {};
    return [this, views](bool showLoading) -> base::Future<void> {
        const NavigatorUpdateDialogContext::Shell shell{views->navigator, views->snackBar, updateUtil};
        const base::Future<bool> checked =
            objects.updateManager.checkUpdate(NavigatorUpdateDialogContext::current(shell), showLoading);
        co_await checked;
    };
}

}  // namespace lumvale
