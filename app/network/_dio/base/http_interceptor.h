#pragma once
// A step of the client's interceptor chain. Each hook may change the object in
// place and pass it on (do nothing more), or end the request at once with a
// response (resolve) or an error (reject); the later interceptors then do not run.
#include "app/network/_dio/base/http_error.h"
#include "app/network/_dio/base/http_options.h"
#include "app/network/_dio/base/http_response.h"

#include <optional>
#include <variant>

namespace lumvale {

class HttpInterceptorHandler {
public:
    void resolve(HttpResponse response) { _outcome.emplace(std::in_place_index<0>, std::move(response)); }
    void reject(HttpError error) { _outcome.emplace(std::in_place_index<1>, std::move(error)); }

    bool isDecided() const { return _outcome.has_value(); }
    std::optional<std::variant<HttpResponse, HttpError>> take() { return std::exchange(_outcome, std::nullopt); }

private:
    std::optional<std::variant<HttpResponse, HttpError>> _outcome;
};

class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    virtual void onRequest(HttpRequestOptions& /*options*/, HttpInterceptorHandler& /*handler*/) {}
    virtual void onResponse(HttpResponse& /*response*/, HttpInterceptorHandler& /*handler*/) {}
    virtual void onError(HttpError& /*error*/, HttpInterceptorHandler& /*handler*/) {}
};

}  // namespace lumvale
