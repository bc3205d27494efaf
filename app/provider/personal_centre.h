#pragma once
// The personal centre's shared objects and its screens' controllers: the update helpers'
// language, the update screens' text helpers, the side drawer's registry (which the device
// and account pages also use), and the controllers of the drawer, the device guide and the
// security page, and the hub's update check, over the views.
//
// Thread rule: UI thread only. Built once the application objects exist, torn down before
// them; the controllers it makes live as long as their routes.
#include "app/controller/app_setting_controller.h"
#include "app/pages/connection/hub/services/hub_start_ports.h"
#include "app/pages/personal/feedback/feedback_service.h"
#include "app/pages/personal/side_slide/side_slide_registry.h"
#include "app/pages/personal/web_page/url_launcher.h"
#include "app/update/app_language_setting.h"
#include "app/update/update_util.h"

#include <QObject>
#include <QVariant>

#include <memory>

namespace lumvale {

class ClipboardTextWriter;
class CurrentLanguage;
class WebPages;
struct AppControllers;
struct ApplicationObjects;
struct ViewObjects;

// The language setting as the update helpers read it.
class AppSettingLanguage final : public AppLanguageSetting {
public:
    explicit AppSettingLanguage(const AppSettingController& settings) : _settings(settings) {}
    std::string languageSetting() const override { return _settings.language(); }

private:
    const AppSettingController& _settings;
};

struct PersonalCentre {
    PersonalCentre(AppControllers& controllers, ApplicationObjects& objects, const TranslationPort& texts,
                   base::Clock& clock, UrlLauncher& urlLauncher, WebPages& webPages);
    PersonalCentre(const PersonalCentre&) = delete;
    PersonalCentre& operator=(const PersonalCentre&) = delete;

    std::unique_ptr<QObject> sideSlideLogic(ViewObjects& views);
    std::unique_ptr<QObject> deviceGuideLogic(ViewObjects& views, const QVariant& arguments);
    std::unique_ptr<QObject> securityLogic(ViewObjects& views);
    // The account page and the pages it opens.
    std::unique_ptr<QObject> accountsLogic(ViewObjects& views);
    std::unique_ptr<QObject> editEmailLogic(ViewObjects& views, const QVariant& arguments);
    std::unique_ptr<QObject> editNameLogic(ViewObjects& views);
    std::unique_ptr<QObject> deleteAccountLogic(ViewObjects& views);
    std::unique_ptr<QObject> settingLogic(ViewObjects& views, CurrentLanguage& shownLanguage);
    std::unique_ptr<QObject> logShowLogic(ClipboardTextWriter& clipboard);
    std::unique_ptr<QObject> feedbackReportLogic(ClipboardTextWriter& clipboard);
    // The About page's state.
    std::unique_ptr<QObject> aboutPageState(ViewObjects& views);
    // The "/webPage" route's state, over its "url".
    std::unique_ptr<QObject> webPageState(ViewObjects& views, const QVariant& arguments);
    // Offers a newer build over the route on top when the check is asked; empty without views.
    HubUpdateCheck updateCheck(ViewObjects* views);

    AppSettingController& appSetting;
    UserController& users;
    ApplicationObjects& objects;
    const TranslationPort& texts;
    UrlLauncher& urlLauncher;
    WebPages& webPages;
    base::Clock& clock;
    AppSettingLanguage language;
    UpdateUtil updateUtil;
    SideSlideRegistry sideSlide;
    FeedbackService feedback;
};

}  // namespace lumvale
