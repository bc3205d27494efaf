#pragma once
// The dialog the sign-up opens when the terms are not ticked: the notice with links to
// both policies, Cancel and Agree.
#include "base/async/future.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace lumvale {

class OxAlertDialog;
class TranslationPort;

// Thread rule: UI thread.
class SignUpAgreeTermsDialog {
public:
    // The links' addresses inside the dialog's text.
    static constexpr const char* kTermsOfServiceLink = "termsOfService";
    static constexpr const char* kPrivacyPolicyLink = "privacyPolicy";

    // The notice's body: rich text, its links to the two addresses above.
    static QString body(const TranslationPort& texts);

    // Completes with true only when the user agreed; false when cancelled or when
    // `context` has gone before the dialog would show. `openLink` gets a tapped link's
    // address (the dialog stays open) and is released with the dialog.
    static base::Future<bool> show(QPointer<QObject> context, OxAlertDialog& alerts, const TranslationPort& texts,
                                   std::function<void(const QString& link)> openLink);
};

}  // namespace lumvale
