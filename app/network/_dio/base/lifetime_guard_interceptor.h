#pragma once
// Ends a client's requests as cancelled once the owner of what its interceptors
// and adapter use has gone: a request not yet sent is not sent, and the reply
// or failure of one under way passes to no later interceptor. It goes first in
// the chain, so that no interceptor behind it reaches the owner's objects.
//
// Thread rule: the client's thread. Not guaranteed: the connection adapter must
// guard its own late work (a connection that completes after the owner went).
#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/base/http_interceptor.h"
#include "base/async/lifetime.h"

namespace lumvale {

class LifetimeGuardInterceptor : public HttpInterceptor {
public:
    explicit LifetimeGuardInterceptor(base::LifetimeWatch owner) : _owner(std::move(owner)) {}

    void onRequest(HttpRequestOptions& options, HttpInterceptorHandler& handler) override;
    void onResponse(HttpResponse& response, HttpInterceptorHandler& handler) override;
    void onError(HttpError& error, HttpInterceptorHandler& handler) override;

    // The cancel that ends `request` because its owner went.
    static HttpError ownerGone(const HttpRequestOptions& request);
    // Puts one in front of `client`'s interceptors.
    static void addTo(HttpClient& client, base::LifetimeWatch owner);

private:
    base::LifetimeWatch _owner;
};

}  // namespace lumvale
