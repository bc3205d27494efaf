#pragma once
// The per-call UI policy: the loading overlay during the call and a failure
// toast for the business codes of its error list afterwards. The toasts belong
// to the owner: once `owner` has ended, a completion shows and closes nothing.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "app/network/_dio/lumvale/tolvar_errors.h"
#include "app/network/_dio/lumvale/tolvar_response.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumvale {

class UIinterceptor {
public:
    // Hands back an envelope to return in place of the call's own.
    using Replace = std::function<void(EnvelopeReading replacement)>;

    UIinterceptor(AppToastPort& toasts, base::LifetimeWatch owner, bool showError = true, bool showLoading = true)
        : showError(showError), showLoading(showLoading), _toasts(toasts), _owner(std::move(owner)) {}
    virtual ~UIinterceptor() = default;

    bool showError;
    bool showLoading;
    std::vector<ErrorInfo> errorList;

    // Before the send: the loading overlay when `showLoading`.
    void beforeRequest() const;

    // Whether the failure of `envelope` was handled; may hand back a
    // replacement through `replace` before it completes. Handles nothing here.
    virtual base::Future<bool> interceptorShowError(const ResponseEnvelope& envelope, const Replace& replace);

    // The envelope to return: the replacement `interceptorShowError` handed
    // back, or the given one. Closes the overlay when `showLoading` (whether or
    // not one was shown) and toasts a listed code of an unhandled failure when
    // `showError`. A call whose owner went while its failure was handled ends with
    // the envelope as it stands, touching no toast.
    template <class T>
    base::Future<BaseResponse<T>> completeRequest(BaseResponse<T> envelope);

protected:
    // Whether the owner of the toasts (and of what the handling uses) is still there.
    bool ownerAlive() const { return static_cast<bool>(_owner); }

private:
    void settle(const ResponseEnvelope& result, bool handled) const;

    AppToastPort& _toasts;
    base::LifetimeWatch _owner;
};

template <class T>
base::Future<BaseResponse<T>> UIinterceptor::completeRequest(BaseResponse<T> envelope) {
    auto replacement = std::make_shared<std::optional<EnvelopeReading>>();
    const Replace replace = [replacement](EnvelopeReading r) { *replacement = std::move(r); };
    const base::Future<bool> shown = interceptorShowError(envelope, replace);
    const bool handled = co_await shown;
    if (*replacement) envelope = typedEnvelope<T>(std::move(**replacement));
    if (!ownerAlive()) co_return envelope;
    settle(envelope, handled);
    co_return envelope;
}

}  // namespace lumvale
