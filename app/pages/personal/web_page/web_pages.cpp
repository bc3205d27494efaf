/*
 * Opens addresses in the browser through one helper that turns exceptions into false, used by both
 * an opener that reports failures as toasts and a page state that shows them as an error key. Both
 * check the address before launching and test a lifetime watch after the wait, since their object
 * may be gone by then.
 */
#include "app/pages/personal/web_page/web_pages.h"

#include "app/pages/personal/web_page/web_page_uri.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_type.h"
#include "app/widgets/app_navigator.h"
#include "base/async/combinators.h"

#include <exception>

namespace lumvale {

base::Future<bool> launchWebPage(UrlLauncher& launcher, QUrl address) {
    try {
        // Called and awaited inside the try block, so an exception thrown by the call and one
        // carried by the future are both caught.
        const base::Future<bool> launched = launcher.launch(address);
        co_return co_await launched;
    } catch (const std::exception&) {
        // Written to the log file: a record without the write flag would go nowhere.
        Logan::error("WebPage: browserLaunchFailed type=" + logan_error_type::currentExceptionTypeName(),
                     std::string("App"), true);
    }
    co_return false;
}

base::Future<void> WebPages::open(QString /*title*/, QString url) {
    const std::optional<QUrl> uri = tryParseWebPageUri(url);
    if (!uri) {
        _toasts.showFailure(_texts.translate(WebPagesState::kInvalidAddress));
        co_return;
    }
    const auto alive = _lifetime.watch();
    const base::Future<bool> launched = launchWebPage(_launcher, *uri);
    const bool opened = co_await launched;
    if (!alive || opened) co_return;
    _toasts.showFailure(_texts.translate(WebPagesState::kLaunchFailed));
}

WebPagesState::WebPagesState(UrlLauncher& launcher, AppNavigator& navigator, const QString& url)
    : _launcher(launcher), _navigator(navigator), _uri(tryParseWebPageUri(url)) {
    if (!_uri) _errorKey = QString::fromLatin1(kInvalidAddress);
}

void WebPagesState::openInBrowser() { base::spawn(_openInBrowser()); }

base::Future<void> WebPagesState::_openInBrowser() {
    // A second press while a launch runs is ignored, as is one on a page whose address was
    // invalid.
    if (!_uri || _isOpening) co_return;
    _isOpening = true;
    emit changed();
    const auto alive = _lifetime.watch();
    const base::Future<bool> launched = launchWebPage(_launcher, *_uri);
    const bool opened = co_await launched;
    if (!alive) co_return;
    _isOpening = false;
    if (opened) {
        // Closed as the back action would, unless another page has come on top meanwhile.
        closeRouteLater(_navigator, this, {});
    } else {
        _errorKey = QString::fromLatin1(kLaunchFailed);
    }
    // One signal covers both outcomes, sent after the flag and the error key are settled.
    emit changed();
}

}  // namespace lumvale
