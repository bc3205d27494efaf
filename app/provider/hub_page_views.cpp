/*
 * Wires the hub page to the application: its binding, the two test popups, the switcher host and
 * the advanced settings share the views' navigator, and the binding's callbacks open the popups.
 * The advanced settings find the hub's access modes through the navigator at the time of use.
 */
#include "app/provider/hub_page_views.h"

#include "app/configs/build_settings.h"
#include "base/async/combinators.h"

namespace lumvale {

// The callbacks capture `this` and `views` by reference, so this object must stay at its address
// and the views must outlive it.
HubPageViews::HubPageViews(QQmlEngine& engine, NetworkController& controller, ViewObjects& views,
                           const TranslationPort& texts, engine::UrlLauncherPlugin* urlLauncher,
                           ConnectionTests& tests, WebPages& webPages)
    : network(controller),
      speedTestPopup(views.navigator, dismisser, tests.speedTest),
      dnsLeakTestPopup(DnsLeakTestPopupServices{
          .navigator = views.navigator,
          .dismisser = dismisser,
          .logic = tests.dnsLeak,
          .connection = tests.dnsLeakConnection,
          .toast = views.toast,
          .texts = texts,
          .webPages = webPages,
          .exampleDomain = QString::fromLatin1(build_settings::kDnsLeakExampleDomain),
      }),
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
                  // The width travels in the route's arguments: 320.0 arrives as the entry "width"
                  // with value 320.0.
                  return views.appRouter.newRoute(QStringLiteral("/sideSlidePage"),
                                                  QVariantMap{{QStringLiteral("width"), width}});
              },
          .urlLauncher = urlLauncher,
          .openSpeedTest = [this] { base::spawn(speedTestPopup.show()); },
          .openDnsLeakTest = [this] { base::spawn(dnsLeakTestPopup.show()); },
          .showDnsLeakTestUnavailable = [this] { dnsLeakTestPopup.showUnavailableToast(); },
      }),
      advancedSettings([&navigator = views.navigator] { return HubStartAccessModes::find(navigator); }, views.alerts,
                       texts) {
    // Handed to the engine in the body, once each member is built, so QML cannot reach a
    // half-built binding.
    provideQmlSingleton(engine, binding);
    provideQmlSingleton(engine, advancedSettings);
}

}  // namespace lumvale
