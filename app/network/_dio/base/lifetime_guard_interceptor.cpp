/*
 * Lets each request, response or error pass while the watched owner is alive, and otherwise
 * rejects it with one shared cancel error built from that request's options.
 */
#include "app/network/_dio/base/lifetime_guard_interceptor.h"

#include <memory>

namespace lumvale {

void LifetimeGuardInterceptor::onRequest(HttpRequestOptions& options, HttpInterceptorHandler& handler) {
    if (!_owner) handler.reject(ownerGone(options));
}

void LifetimeGuardInterceptor::onResponse(HttpResponse& response, HttpInterceptorHandler& handler) {
    if (!_owner) handler.reject(ownerGone(response.requestOptions));
}

void LifetimeGuardInterceptor::onError(HttpError& error, HttpInterceptorHandler& handler) {
    if (!_owner) handler.reject(ownerGone(error.requestOptions()));
}

HttpError LifetimeGuardInterceptor::ownerGone(const HttpRequestOptions& request) {
    return HttpError::fromText(HttpErrorKind::cancel, request, "The request's owner has gone");
}

void LifetimeGuardInterceptor::addTo(HttpClient& client, base::LifetimeWatch owner) {
    // A later insertion at the front, such as LoganInterceptor::addTo makes, goes ahead of the
    // guard, so the guard must be added after it to stay first.
    client.interceptors.insert(client.interceptors.begin(),
                               std::make_shared<LifetimeGuardInterceptor>(std::move(owner)));
}

}  // namespace lumvale
