/*
 * Puts one mail request behind an acknowledgement, a known address and a busy flag, and reports
 * progress through `stateChanged`. A tap goes from confirmTapped to sendDeleteAccountEmail and on
 * to the send operation; the default one asks the cloud service and shows the failure toast
 * itself, and a true result turns on the sent state. Both coroutines hold a QPointer to the
 * controller across their wait, since the route may be gone when the reply comes.
 */
#include "app/pages/personal/delete_account/delete_account_logic.h"

#include "app/common/busy_flag_guard.h"
#include "app/controller/user_controller.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/personal/side_slide/side_slide_registry.h"
#include "app/routes/app_router.h"
#include "base/async/combinators.h"

#include <QPointer>
#include <QStringList>

namespace lumvale {

DeleteAccountLogic::DeleteAccountLogic(DeleteAccountServices services, DeleteAccountOperations operations,
                                       QObject* parent)
    : QObject(parent), _services(services), _ops(std::move(operations)) {
    // An operation given by the caller is kept; the default fills an empty one only.
    if (!_ops.sendDeleteEmail) {
        _ops.sendDeleteEmail = [this](const std::string& address) { return _sendDeleteAccountEmail(address); };
    }
    SideSlideRegistry& drawer = _services.drawer;
    if (!_ops.scheduleUserInfoRefresh) {
        _ops.scheduleUserInfoRefresh = [&drawer] { drawer.scheduleDeleteAccountOkUserInfoRefresh(); };
    }
    if (!_ops.navigateToAccounts) _ops.navigateToAccounts = [this] { _defaultNavigateToAccounts(); };
    // The address, canSubmit and the tip text derive from the user, so a change of user has to be
    // announced as a change of this controller too.
    if (_services.users) connect(_services.users, &UserController::changed, this, &DeleteAccountLogic::stateChanged);
}

QString DeleteAccountLogic::userEmail() const {
    if (!_services.users || !_services.users->user()) return {};
    // Trimmed here so that an address made of blanks counts as empty and canSubmit refuses it.
    return QString::fromStdString(_services.users->user()->email).trimmed();
}

// With the mark "@minutes@" and the value 30, "@minutes@ min, then @minutes@ more" splits into
// three parts: the first join puts 30 in bold, the second puts it in plain. A text without the
// mark is one part and comes back escaped. Each piece is escaped before the bold is added, since
// escaping the joined text would make the tags visible.
QString DeleteAccountLogic::boldSpans(const QString& text, const QString& mark, const QString& value) {
    const QStringList parts = text.split(mark);
    const QString plain = value.toHtmlEscaped();
    QString styled = parts.first().toHtmlEscaped();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        styled += (i == 1 ? QStringLiteral("<b>") + plain + QStringLiteral("</b>") : plain) + parts.at(i).toHtmlEscaped();
    }
    return styled;
}

QString DeleteAccountLogic::sentTipText() const {
    return boldSpans(QString::fromStdString(_services.texts.translate("deleteAccount_emailSentTip")),
                     QStringLiteral("@email@"), userEmail());
}

QString DeleteAccountLogic::sentDescText() const {
    return boldSpans(QString::fromStdString(_services.texts.translate("deleteAccount_emailSentDesc")),
                     QStringLiteral("@minutes@"), QString::fromLatin1(kLinkMinutes));
}

void DeleteAccountLogic::toggleAgreed() {
    _isAgreed = !_isAgreed;
    emit stateChanged();
}

void DeleteAccountLogic::confirmTapped() {
    if (canSubmit()) base::spawn(sendDeleteAccountEmail());
}

base::Future<void> DeleteAccountLogic::sendDeleteAccountEmail() {
    // Checked again because this method is public and can be called without confirmTapped.
    if (!canSubmit()) co_return;
    const BusyFlagGuard busy(*this, &DeleteAccountLogic::_isSending, &DeleteAccountLogic::stateChanged);
    const QPointer<DeleteAccountLogic> self(this);
    const base::Future<bool> sending = _ops.sendDeleteEmail(userEmail().toStdString());
    const bool sent = co_await sending;
    // Set while the busy guard is still alive; the guard was given `stateChanged` and ends after
    // this line, so no separate emit is made here.
    if (self && sent) _isEmailSent = true;
}

base::Future<bool> DeleteAccountLogic::_sendDeleteAccountEmail(std::string address) {
    const QPointer<DeleteAccountLogic> self(this);
    // Bound before the wait, so that the code after it reads no member of a controller that may be
    // gone.
    AppToastPort& toasts = _services.toasts;
    const base::Future<CloudService::Response> requested = _services.cloud.sendDeleteAccountEmail(std::move(address));
    const CloudService::Response reply = co_await requested;
    const QString message = QString::fromStdString(reply.msg).trimmed();
    // A failure without a message shows no toast, yet the caller still gets false.
    if (self && !reply.successed() && !message.isEmpty()) toasts.showFailure(message.toStdString());
    co_return reply.successed();
}

void DeleteAccountLogic::onOkPressed() {
    // The refresh comes first because navigating may end this controller, and `_ops` with it.
    _ops.scheduleUserInfoRefresh();
    _ops.navigateToAccounts();
}

void DeleteAccountLogic::_defaultNavigateToAccounts() {
    AppNavigator& navigator = _services.router.navigator();
    // With a page beneath, closing this one is enough and gives an empty result; otherwise there
    // is nothing to return to and the account page takes this one's place.
    if (navigator.canPop()) {
        closeRouteLater(navigator, this, QVariant());
        return;
    }
    // On the next turn: replacing this page deletes this controller, whose view may be the caller.
    AppRouter& router = _services.router;
    QMetaObject::invokeMethod(
        &navigator,
        [&router, page = QPointer<QObject>(this)] {
            // By the time this runs another page may be on top or this one may be gone; the
            // replacement goes ahead only while the top route still belongs to this controller.
            const Route* top = router.navigator().top();
            if (page && top && top->hasController() && top->controller() == page) {
                (void)router.pushReplacement(QStringLiteral("/accountsPage"));
            }
        },
        Qt::QueuedConnection);
}

}  // namespace lumvale
