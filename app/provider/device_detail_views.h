#pragma once
// What the device detail view uses of the application: its page binding (the
// `DeviceDetailPageBinding` singleton) over the navigator, the alerts and the hub's
// overlays, given to the engine once the views exist.
#include "app/pages/connection/hub/logic.h"
#include "app/pages/device/device_detail/device_detail_page.h"
#include "app/provider/view_objects.h"

#include <QQmlEngine>

namespace lumvale {

// Thread rule: UI thread. The engine, the views and the texts outlive it; the views
// that use it go before it.
struct DeviceDetailViews {
    DeviceDetailViews(QQmlEngine& engine, ViewObjects& views, const TranslationPort& texts,
                      std::function<void()> replaceWithHome)
        : binding(DeviceDetailPageServices{
              .navigator = views.navigator,
              .alerts = views.alerts,
              .texts = texts,
              .closeHubOverlaysBeforeReturn =
                  [&views] {
                      closeHubOverlaysBeforeReturn(views.appRouter.find(QString::fromLatin1(kStartLogicRegistration)));
                  },
              .replaceWithHome = std::move(replaceWithHome),
          }) {
        provideQmlSingleton(engine, binding);
    }
    DeviceDetailViews(const DeviceDetailViews&) = delete;
    DeviceDetailViews& operator=(const DeviceDetailViews&) = delete;

    DeviceDetailPageBinding binding;
};

}  // namespace lumvale
