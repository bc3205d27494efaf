#pragma once
// The application's HTTP client: base options, an ordered interceptor chain and
// a replaceable connection adapter. A request's road: the request hooks in
// order, the adapter, the body decoded, the status checked (2xx passes, any
// other becomes a "bad response" error carrying the response), then the
// response hooks or the error hooks in order.
#include "app/network/_dio/base/http_client_adapter.h"
#include "app/network/_dio/base/http_error.h"
#include "app/network/_dio/base/http_interceptor.h"
#include "app/network/_dio/base/http_options.h"
#include "app/network/_dio/base/http_response.h"
#include "base/async/future.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class HttpClient {
public:
    explicit HttpClient(HttpBaseOptions options = {});

    HttpBaseOptions options;
    std::vector<std::shared_ptr<HttpInterceptor>> interceptors;
    std::shared_ptr<HttpClientAdapter> httpClientAdapter = std::make_shared<HttpClientAdapter>();

    // The finished options of one call: the base options with the call's over them.
    HttpRequestOptions compose(const std::string& path, base::Json data, base::Json queryParameters,
                               std::optional<HttpCancelToken> cancelToken, const HttpCallOptions& call) const;

    // Fails with HttpError for every transport failure; a failure thrown by an
    // interceptor is wrapped as an error of kind unknown. The client may be
    // dropped while the request runs.
    base::Future<HttpResponse> request(const std::string& path, base::Json data = nullptr,
                                       base::Json queryParameters = base::Json::object(),
                                       std::optional<HttpCancelToken> cancelToken = std::nullopt,
                                       const HttpCallOptions& call = {}) const;
    base::Future<HttpResponse> fetch(HttpRequestOptions options) const;
};

}  // namespace lumvale
