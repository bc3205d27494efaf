#include "app/provider/hub_page_views.h"

#include "base/async/combinators.h"

namespace lumvale {

HubPageViews::HubPageViews(QQmlEngine& engine, NetworkController& controller, ViewObjects& views,
                           const TranslationPort& texts, engine::UrlLauncherPlugin* urlLauncher,
                           ConnectionSpeedTestLogic& speedTest)
    : network(controller),
      speedTestPopup(views.navigator, dismisser, speedTest),
      switcherHost(views.navigator),
      binding(StartPageServices{
          .network = network,
          .navigator = views.navigator,
          .routes = views.hubPageRouteObserver,
          .alerts = views.alerts,
          .dismisser = dismisser,
          .texts = texts,
          .toast = views.toast,
          .reducedMotion = *reducedMotion,
          .switcherHost = switcherHost,
          .sideDrawer =
              [&views](double width) {
                  return views.appRouter.newRoute(QStringLiteral("/sideSlidePage"),
                                                  QVariantMap{{QStringLiteral("width"), width}});
              },
          .urlLauncher = urlLauncher,
          .openSpeedTest = [this] { base::spawn(speedTestPopup.show()); },
      }),
      advancedSettings([&navigator = views.navigator] { return HubStartAccessModes::find(navigator); }, views.alerts,
                       texts) {
    provideQmlSingleton(engine, binding);
    provideQmlSingleton(engine, advancedSettings);
}

}  // namespace lumvale
