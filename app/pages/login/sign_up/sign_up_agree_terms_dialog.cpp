#include "app/pages/login/sign_up/sign_up_agree_terms_dialog.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/keyboard/inline_link_places.h"
#include "app/widgets/theme/ox_alert_dialog.h"

namespace lumvale {

namespace {

QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// A link's ring needs room beside its letters, which one space (or none, in Chinese) does
// not leave: a text's side that touches a link keeps two no-break spaces off it, as the
// sign-up form's terms sentence does. A mark that clings to the link it follows (the full
// stop) keeps none: the link's ring goes round it, and a room there would read as a space.
QString besideLinks(const std::string& text, bool afterOne, bool beforeOne) {
    const QString words = QString::fromStdString(text);
    const bool clinging = !words.isEmpty() && InlineLinkPlaces::clingsAfterLink(words.front());
    const bool roomAfter = afterOne && !clinging;
    qsizetype from = 0;
    qsizetype to = words.size();
    while (roomAfter && from < to && words.at(from).isSpace()) ++from;
    while (beforeOne && to > from && words.at(to - 1).isSpace()) --to;
    const QString room = QStringLiteral("&nbsp;&nbsp;");
    return (roomAfter ? room : QString()) + words.mid(from, to - from).toHtmlEscaped() + (beforeOne ? room : QString());
}

QString link(const char* address, const std::string& label) {
    return QStringLiteral("<a href=\"%1\" style=\"color:#5271EC;text-decoration:none\">%2</a>")
        .arg(QString::fromLatin1(address), escaped(label));
}

}  // namespace

QString SignUpAgreeTermsDialog::body(const TranslationPort& texts) {
    // The first link begins a line of its own.
    return escaped(texts.translate("auth_agreeNoticePrefix")).replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           link(kTermsOfServiceLink, texts.translate("auth_termsOfService")) +
           besideLinks(texts.translate("auth_agreeNoticeBetween"), true, true) +
           link(kPrivacyPolicyLink, texts.translate("auth_privacyPolicy")) +
           besideLinks(texts.translate("auth_agreeNoticeEnd"), true, false);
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
