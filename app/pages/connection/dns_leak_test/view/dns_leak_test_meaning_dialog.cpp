/*
 * Shows the explanation as a route with its own state object, and waits until that route has
 * closed.
 */
#include "app/pages/connection/dns_leak_test/view/dns_leak_test_meaning_dialog.h"

#include "base/async/combinators.h"

namespace lumvale {

void DnsLeakTestMeaningState::openExample() {
    // The setting is a bare host name, so the scheme is added for the link while the title stays
    // without it.
    base::spawn(_webPages.open(_exampleDomain, QStringLiteral("https://") + _exampleDomain));
}

void DnsLeakTestMeaningState::close() { closeRouteLater(_navigator, this, {}); }

base::Future<void> DnsLeakTestMeaningDialog::show() {
    const base::Future<QVariant> closed =
        _scope.show(kView, std::make_unique<DnsLeakTestMeaningState>(_navigator, _webPages, _exampleDomain));
    co_await closed;
}

}  // namespace lumvale
