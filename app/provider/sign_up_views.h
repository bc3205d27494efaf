#pragma once
// What the sign-up page's view uses of the application: the `SignUpBinding` singleton
// that makes the page's state over the control-plane client, the views' router, toasts,
// alerts and lifecycle, the clock and the policy pages of the build settings.
#include "app/pages/login/sign_up/sign_up_binding.h"
#include "app/provider/view_objects.h"

#include <QQmlEngine>

namespace lumvale {

// Thread rule: UI thread. The engine, the client, the views and the texts outlive it;
// the views that use it go before it.
struct SignUpViews {
    SignUpViews(QQmlEngine& engine, CloudService& cloud, ViewObjects& views, const TranslationPort& texts);
    SignUpViews(const SignUpViews&) = delete;
    SignUpViews& operator=(const SignUpViews&) = delete;

    SignUpBinding binding;
};

}  // namespace lumvale
