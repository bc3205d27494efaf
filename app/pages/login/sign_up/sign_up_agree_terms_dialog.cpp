#include "app/pages/login/sign_up/sign_up_agree_terms_dialog.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/theme/ox_alert_dialog.h"

namespace lumvale {

namespace {

QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

QString link(const char* address, const std::string& label) {
    return QStringLiteral("<a href=\"%1\" style=\"color:#5271EC;text-decoration:none\">%2</a>")
        .arg(QString::fromLatin1(address), escaped(label));
}

}  // namespace

QString SignUpAgreeTermsDialog::body(const TranslationPort& texts) {
    return escaped(texts.translate("auth_agreeNoticePrefix")).replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           link(kTermsOfServiceLink, texts.translate("auth_termsOfService")) + escaped(texts.translate("auth_agreeNoticeBetween")) +
           link(kPrivacyPolicyLink, texts.translate("auth_privacyPolicy")) + escaped(texts.translate("auth_agreeNoticeEnd"));
}

base::Future<bool> SignUpAgreeTermsDialog::show(QPointer<QObject> context, OxAlertDialog& alerts,
                                                const TranslationPort& texts,
                                                std::function<void(const QString& link)> openLink) {
    if (!context) co_return false;
    const base::Future<QVariant> closed = alerts.show(AlertOptions{.confirmText = QStringLiteral("auth_agree"),
                                                                   .showCancel = true,
                                                                   .title = QString::fromStdString(texts.translate("auth_notice")),
                                                                   .cancelPopValue = false,
                                                                   .confirmPopValue = true,
                                                                   .contentSpan = body(texts),
                                                                   .onLinkActivated = std::move(openLink)});
    const QVariant result = co_await closed;
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

}  // namespace lumvale
