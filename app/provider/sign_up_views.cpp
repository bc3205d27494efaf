/*
 * Fills the sign-up page's services from the application's objects and offers the resulting
 * binding to QML as a singleton.
 */
#include "app/provider/sign_up_views.h"

#include "app/configs/build_settings.h"
#include "base/async/clock.h"

namespace lumvale {

// The clock comes from `base::clock()` and not from the caller, so this constructor cannot be
// given another one.
SignUpViews::SignUpViews(QQmlEngine& engine, CloudService& cloud, ViewObjects& views, const TranslationPort& texts)
    : binding(SignUpServices{.cloud = cloud,
                             .router = views.appRouter,
                             .toasts = views.toast,
                             .alerts = views.alerts,
                             .texts = texts,
                             .clock = base::clock(),
                             .lifecycle = &views.lifecycle,
                             .policies = SignUpPolicyPages::under(QString::fromLatin1(build_settings::kPolicyOrigin))}) {
    provideQmlSingleton(engine, binding);
}

}  // namespace lumvale
