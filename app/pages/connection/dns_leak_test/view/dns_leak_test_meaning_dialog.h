#pragma once
// The explanation of a DNS-leak result: a dialog route over a black barrier at 35 %
// that a tap outside closes, registered with the connection-test dismisser like the
// popup it opens over. Its bullets name an example web address (a build setting,
// the same one the translation of the second bullet names), which opens in the
// external browser.
//
// Thread rule: UI thread only. The navigator, the dismisser and the web-page opener
// outlive it.
#include "app/pages/connection/registered_dismiss_scope.h"
#include "app/pages/personal/web_page/web_pages.h"
#include "base/async/future.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// What the explanation's view calls: the example address and its link, and closing.
// Thread rule: UI thread; lives as long as its route.
class DnsLeakTestMeaningState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the DNS-leak explanation dialog")
    Q_PROPERTY(QString exampleDomain READ exampleDomain CONSTANT)

public:
    DnsLeakTestMeaningState(AppNavigator& navigator, WebPages& webPages, QString exampleDomain)
        : _navigator(navigator), _webPages(webPages), _exampleDomain(std::move(exampleDomain)) {}

    QString exampleDomain() const { return _exampleDomain; }
    // Opens the example address in the external browser, titled with the address.
    Q_INVOKABLE void openExample();
    // Closes the dialog on a later turn, when it is still the top route.
    Q_INVOKABLE void close();

private:
    AppNavigator& _navigator;
    WebPages& _webPages;
    const QString _exampleDomain;
};

class DnsLeakTestMeaningDialog {
public:
    static constexpr const char* kView = "DnsLeakTestMeaningDialog";

    DnsLeakTestMeaningDialog(AppNavigator& navigator, ConnectionTestPopupDismisser& dismisser, WebPages& webPages,
                             QString exampleDomain)
        : _navigator(navigator), _scope(navigator, dismisser), _webPages(webPages),
          _exampleDomain(std::move(exampleDomain)) {}
    DnsLeakTestMeaningDialog(const DnsLeakTestMeaningDialog&) = delete;
    DnsLeakTestMeaningDialog& operator=(const DnsLeakTestMeaningDialog&) = delete;

    // Opens the explanation; completes when it has closed.
    base::Future<void> show();

private:
    AppNavigator& _navigator;
    RegisteredDismissScope _scope;
    WebPages& _webPages;
    const QString _exampleDomain;
};

}  // namespace lumvale
