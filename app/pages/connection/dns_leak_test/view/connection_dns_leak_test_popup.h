#pragma once
// The DNS-leak test as a modal dialog over the hub: a dialog route over a black
// barrier at 35 % that a tap outside closes, registered with the connection-test
// dismisser while it is open. It is refused with a warning toast while the test
// may not run. All state and work are the controller's: the dialog's route state
// starts the controller's opening step when it is made and cancels a running test
// when it goes, by whichever way the dialog closed.
//
// Thread rule: UI thread only. The navigator, the dismisser, the controller, the
// connection, the toast and the web-page opener outlive it.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/connection/dns_leak_test/logic.h"
#include "app/pages/connection/dns_leak_test/view/dns_leak_test_meaning_dialog.h"
#include "app/widgets/theme/ox_app_toast.h"

#include <QPointer>

namespace lumvale {

// What one open DNS-leak dialog holds: the controller, and the explanation it opens.
// Thread rule: UI thread; lives as long as its route. It holds the controller weakly,
// so the application may drop the controller first.
class DnsLeakTestDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the DNS-leak popup")
    Q_PROPERTY(QObject* logic READ logicObject CONSTANT)

public:
    // Starts the controller's opening step, without waiting for it.
    DnsLeakTestDialogState(ConnectionDnsLeakTestLogic& logic, AppNavigator& navigator,
                           DnsLeakTestMeaningDialog& meaning);
    // Cancels the running test.
    ~DnsLeakTestDialogState() override;
    DnsLeakTestDialogState(const DnsLeakTestDialogState&) = delete;
    DnsLeakTestDialogState& operator=(const DnsLeakTestDialogState&) = delete;

    QObject* logicObject() const { return _logic.data(); }

    // Starts a new test unless one runs, without waiting for it.
    Q_INVOKABLE void runAgain();
    // Opens the explanation over the dialog.
    Q_INVOKABLE void showMeaning();
    // Closes the dialog on a later turn, when it is still the top route.
    Q_INVOKABLE void close();

private:
    QPointer<ConnectionDnsLeakTestLogic> _logic;
    AppNavigator& _navigator;
    DnsLeakTestMeaningDialog& _meaning;
};

struct DnsLeakTestPopupServices {
    AppNavigator& navigator;
    ConnectionTestPopupDismisser& dismisser;
    ConnectionDnsLeakTestLogic& logic;
    const DnsLeakTestConnection& connection;
    AppToast& toast;
    const TranslationPort& texts;
    WebPages& webPages;
    // The explanation's example address (a host name).
    QString exampleDomain;
};

class ConnectionDnsLeakTestPopup {
public:
    static constexpr const char* kView = "ConnectionDnsLeakTestPopup";
    static constexpr const char* kUnavailable = "dns_leak_test_unavailable";

    explicit ConnectionDnsLeakTestPopup(DnsLeakTestPopupServices services);
    ConnectionDnsLeakTestPopup(const ConnectionDnsLeakTestPopup&) = delete;
    ConnectionDnsLeakTestPopup& operator=(const ConnectionDnsLeakTestPopup&) = delete;

    // Opens the dialog and completes when it has closed; while the test may not run,
    // only the warning toast, completing at once.
    base::Future<void> show();
    // The warning toast that a refused opening shows.
    void showUnavailableToast();

private:
    AppNavigator& _navigator;
    ConnectionDnsLeakTestLogic& _logic;
    const DnsLeakTestConnection& _connection;
    AppToast& _toast;
    const TranslationPort& _texts;
    RegisteredDismissScope _scope;
    DnsLeakTestMeaningDialog _meaning;
};

}  // namespace lumvale
