/*
 * Shows the loading overlay before a call, then closes it and toasts a listed failure, using
 * whichever toast port is registered at that moment and doing nothing without one.
 */
#include "app/network/_dio/lumvale/ui_interceptor.h"

namespace lumvale {

namespace {

AppToastPort* toasts() { return AppToastPort::registered(); }

}  // namespace

void UIinterceptor::beforeRequest() const {
    if (showLoading && toasts()) toasts()->showLoading();
}

base::Future<bool> UIinterceptor::interceptorShowError(const ResponseEnvelope&, const Replace&) { co_return false; }

void UIinterceptor::settle(const ResponseEnvelope& result, bool handled) const {
    if (showLoading && toasts()) toasts()->close();
    const auto entry = std::find_if(errorList.begin(), errorList.end(),
                                    [&](const ErrorInfo& e) { return e.code == result.code; });
    if (!showError) return;
    // A failure whose code is not in errorList shows no toast.
    if (!result.successed() && !handled && entry != errorList.end() && toasts()) toasts()->showFailure(entry->message);
}

}  // namespace lumvale
