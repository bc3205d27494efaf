/*
 * Opens the DNS-leak dialog and ties a test to its lifetime. Showing it hands a new state object
 * to the dismiss scope; that object's constructor starts the controller's opening step and its
 * destructor cancels the test. The buttons' calls are spawned, so the view never waits on them.
 */
#include "app/pages/connection/dns_leak_test/view/connection_dns_leak_test_popup.h"

#include "base/async/combinators.h"

namespace lumvale {

DnsLeakTestDialogState::DnsLeakTestDialogState(ConnectionDnsLeakTestLogic& logic, AppNavigator& navigator,
                                               DnsLeakTestMeaningDialog& meaning)
    : _logic(&logic), _navigator(navigator), _meaning(meaning) {
    base::spawn(logic.handleDialogOpened());
}

DnsLeakTestDialogState::~DnsLeakTestDialogState() {
    // The controller may already be gone, in which case the weak pointer is null and nothing is
    // left to cancel.
    if (_logic) _logic->cancelDnsLeakTest();
}

void DnsLeakTestDialogState::runAgain() {
    if (_logic) base::spawn(_logic->runDnsLeakTest());
}

void DnsLeakTestDialogState::showMeaning() { base::spawn(_meaning.show()); }

void DnsLeakTestDialogState::close() { closeRouteLater(_navigator, this, {}); }

ConnectionDnsLeakTestPopup::ConnectionDnsLeakTestPopup(DnsLeakTestPopupServices services)
    : _navigator(services.navigator),
      _logic(services.logic),
      _connection(services.connection),
      _toast(services.toast),
      _texts(services.texts),
      _scope(services.navigator, services.dismisser),
      _meaning(services.navigator, services.dismisser, services.webPages, std::move(services.exampleDomain)) {}

void ConnectionDnsLeakTestPopup::showUnavailableToast() {
    _toast.showWarning(QString::fromStdString(_texts.translate(kUnavailable)));
}

base::Future<void> ConnectionDnsLeakTestPopup::show() {
    // Checked at each opening, before any state exists, so a refusal starts no test.
    if (!DnsLeakTestAvailability::canRun(_connection)) {
        showUnavailableToast();
        co_return;
    }
    // The state is built as an argument, so the opening step is spawned before the scope's show
    // runs.
    const base::Future<QVariant> closed =
        _scope.show(kView, std::make_unique<DnsLeakTestDialogState>(_logic, _navigator, _meaning));
    co_await closed;
}

}  // namespace lumvale
