/*
 * Creates the controllers and page states of the personal pages on request, joining the
 * application-wide objects held here with the views passed to each call. The caller owns each
 * returned object, while the services inside it point back to objects that must live longer. The
 * drawer registry, the feedback service and the update helper are built once here and handed to
 * whichever pages need them. Most actions are passed as small functions, so a page reads the
 * current state when it acts and not when it is built.
 */
#include "app/provider/personal_centre.h"

#include "app/configs/web_origin.h"
#include "app/pages/personal/about/about_page_state.h"
#include "app/pages/personal/accounts/accounts_logic.h"
#include "app/pages/personal/delete_account/delete_account_logic.h"
#include "app/pages/personal/device_guide/device_guide_logic.h"
#include "app/pages/personal/edit_email/edit_email_logic.h"
#include "app/pages/personal/edit_name/edit_name_logic.h"
#include "app/pages/personal/feedback/feedback_report_logic.h"
#include "app/pages/personal/log_show/log_show_logic.h"
#include "app/pages/personal/security/security_logic.h"
#include "app/pages/personal/settings/setting_logic.h"
#include "app/pages/personal/side_slide/side_slide_logic.h"
#include "app/pages/personal/update_dialog/navigator_update_dialog_context.h"
#include "app/pages/personal/web_page/web_pages.h"
#include "app/provider/application_owner.h"
#include "app/provider/view_objects.h"
#include "app/utils/logan/logan.h"

namespace lumvale {

// Several parameters share a member's name; inside the initialisers the plain name means the
// parameter. `updateUtil` is built from the member `language`, so `language` has to be declared
// before it, as members are initialised in declaration order. The feedback service's network
// function captures the controller and asks for the active id at each call, so a report names the
// network of that moment.
PersonalCentre::PersonalCentre(AppControllers& controllers, ApplicationObjects& objects, const TranslationPort& texts,
                               base::Clock& clock, UrlLauncher& urlLauncher, WebPages& webPages)
    : appSetting(controllers.appSetting),
      users(controllers.user),
      objects(objects),
      texts(texts),
      urlLauncher(urlLauncher),
      webPages(webPages),
      clock(clock),
      language(controllers.appSetting),
      updateUtil(language, texts),
      sideSlide(SideSlideRegistry::Services{.users = &controllers.user,
                                            .storage = &objects.storage,
                                            .cloud = &objects.cloud,
                                            .device = &objects.device,
                                            .updates = &objects.updateManager,
                                            .clock = clock}),
      feedback(FeedbackService::Services{
          .flush = [] { return Logan::flush(); },
          .clock = clock,
          .activeNetworkId = [&network = objects.networkController] { return network.activeNetworkId(); }}) {}

// Each call makes a new logic over the one shared registry, the same object that account deletion
// receives as its drawer.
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

std::unique_ptr<QObject> PersonalCentre::accountsLogic(ViewObjects& views) {
    auto logic = std::make_unique<AccountsLogic>(AccountsServices{.users = &users,
                                                                  .storage = &objects.storage,
                                                                  .cloud = objects.cloud,
                                                                  .router = views.appRouter,
                                                                  .alerts = views.alerts,
                                                                  .texts = texts});
    // Called here, before the object is handed over, so the caller must not run it a second time.
    logic->onInit();
    return logic;
}

// The route's arguments go to the logic unread, so their checking and meaning are left to it. As
// with the accounts page, `onInit` has already run when the caller receives the object.
std::unique_ptr<QObject> PersonalCentre::editEmailLogic(ViewObjects& views, const QVariant& arguments) {
    auto logic = std::make_unique<EditEmailLogic>(EditEmailServices{.users = &users,
                                                                    .cloud = objects.cloud,
                                                                    .router = views.appRouter,
                                                                    .toasts = views.toast,
                                                                    .texts = texts,
                                                                    .clock = clock},
                                                  arguments);
    logic->onInit();
    return logic;
}

// No `onInit` is called here, unlike for the accounts and e-mail pages.
std::unique_ptr<QObject> PersonalCentre::editNameLogic(ViewObjects& views) {
    return std::make_unique<EditNameLogic>(EditNameServices{
        .users = &users, .cloud = objects.cloud, .router = views.appRouter, .toasts = views.toast, .texts = texts});
}

// The drawer passed along is the shared registry, so the deletion page and the side drawer work on
// the same one.
std::unique_ptr<QObject> PersonalCentre::deleteAccountLogic(ViewObjects& views) {
    return std::make_unique<DeleteAccountLogic>(DeleteAccountServices{.users = &users,
                                                                      .cloud = objects.cloud,
                                                                      .router = views.appRouter,
                                                                      .toasts = views.toast,
                                                                      .texts = texts,
                                                                      .drawer = sideSlide});
}

// The language comes from the caller and is not the member `language`, which serves the update
// helper.
std::unique_ptr<QObject> PersonalCentre::settingLogic(ViewObjects& views, CurrentLanguage& shownLanguage) {
    return std::make_unique<SettingLogic>(appSetting, shownLanguage, views.navigator);
}

// The two log functions capture nothing, so only the clipboard has to outlive the page.
std::unique_ptr<QObject> PersonalCentre::logShowLogic(ClipboardTextWriter& clipboard) {
    return std::make_unique<LogShowLogic>(LogShowLogic::Services{
        .flush = [] { return Logan::flush(); }, .exportLogFile = [] { return Logan::exportLogFile(); }, .clipboard = clipboard});
}

std::unique_ptr<QObject> PersonalCentre::feedbackReportLogic(ClipboardTextWriter& clipboard) {
    // A local reference captured by reference stands for the controller itself, so the function
    // below stays usable after this method returns.
    NetworkController& network = objects.networkController;
    auto logic = std::make_unique<FeedbackReportLogic>(FeedbackReportLogic::Services{
        .service = feedback, .isConnected = [&network] { return network.isConnected(); }, .clipboard = clipboard,
        .texts = texts});
    // A change of the network can change whether a report may be submitted, so it is passed on as
    // the page's own notification, after which `isConnected` is read afresh. Qt ends the
    // connection when either object is destroyed, so closing the page needs no disconnect.
    QObject::connect(&network, &NetworkController::changed, logic.get(), &FeedbackReportLogic::canSubmitChanged);
    return logic;
}

// The local references let each function capture just the object it uses instead of the whole
// centre. Those objects must outlive the page state, which may call the functions long after this
// method has returned.
std::unique_ptr<QObject> PersonalCentre::aboutPageState(ViewObjects& views) {
    UpdateManager& updates = objects.updateManager;
    SettingsStore& settings = objects.storage.settings();
    LogExports& exports = objects.logExports;
    // A local value, so the update function below captures it by copy; a reference to it would
    // dangle once this method returns. The dialog context is derived from it anew at each check.
    const NavigatorUpdateDialogContext::Shell shell{views.navigator, views.snackBar, updateUtil};
    return std::make_unique<AboutPageState>(AboutPageServices{
        .updateStatus = [&updates] { return updates.checkUpdateStatus(); },
        .checkUpdate = [&updates, shell] { return updates.checkUpdateOutcome(NavigatorUpdateDialogContext::current(shell)); },
        .packageInfo = [] { return AppEnvConfig::getPackageInfo(); },
        .webOrigin = [] { return makerWebOrigin(AppConfig::defChannelType()); },
        .saveChannelTypeIndex = [&settings](std::int64_t index) { return settings.saveChannelTypeIndex(index); },
        .exportLogs = [&exports] { return exports.app.exportLogs(); },
        .exportDeviceLogs = [&exports] { return exports.device.exportDeviceLogs(); },
        .webPages = webPages,
        .router = views.appRouter,
        .actionSheet = views.actionSheets,
        .toasts = views.toast,
        .texts = texts,
        .clock = clock,
    });
}

// The address is read from the argument map under `url`; a missing key gives an empty string,
// which is passed on as it is.
std::unique_ptr<QObject> PersonalCentre::webPageState(ViewObjects& views, const QVariant& arguments) {
    return std::make_unique<WebPagesState>(urlLauncher, views.navigator,
                                           arguments.toMap().value(QStringLiteral("url")).toString());
}

HubUpdateCheck PersonalCentre::updateCheck(ViewObjects* views) {
    // Without views there is nowhere to show a dialog, and the empty function tells the hub that
    // there is no update check.
    if (!views) return {};
    // Holds this object and the views by pointer, so both must outlive the function. The shell is
    // put together at each call, so the check uses the navigator and snack bar the views hold at
    // that time.
    return [this, views](bool showLoading) -> base::Future<void> {
        const NavigatorUpdateDialogContext::Shell shell{views->navigator, views->snackBar, updateUtil};
        const base::Future<bool> checked =
            objects.updateManager.checkUpdate(NavigatorUpdateDialogContext::current(shell), showLoading);
        // The check's bool is dropped, since the hub waits only for the end and gets no result.
        co_await checked;
    };
}

}  // namespace lumvale
