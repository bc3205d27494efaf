#pragma once
// The receiver of every control-plane service operation. It holds no state:
// each call builds its own client and UI interceptor, so the headers and time-outs
// of one call never reach another.
#include "app/network/_dio/lumvale/tolvar_dio.h"
#include "app/network/_dio/lumvale/tolvar_interceptor.h"

#include <memory>
#include <optional>
#include <string>

namespace lumvale {

// One service call.
struct TolvarCall {
    Method method = Method::GET;
    std::string path;
    base::Json data;  // null: none
    std::optional<base::Json> queryParameters;
    HttpHeaders headers;  // per-call headers (the request id of the calls that send one)
    std::optional<HttpCancelToken> cancelToken;
    bool isJson = true;
    bool isUserLogin = false;
    bool showError = true;
    bool showLoading = true;
    int timeoutMs = TolvarRequestArgs::kDefaultTimeoutMs;  // connect, send and receive alike
};

class OxTolvar {
public:
    static OxTolvar& shared();

    // Builds a client and an interceptor for `call` and sends it with the verb's operation.
    template <class T>
    base::Future<BaseResponse<T>> send(TolvarCall call) const;
};

template <class T>
base::Future<BaseResponse<T>> OxTolvar::send(TolvarCall call) const {
    // The client lives in this frame for as long as its call runs.
    TolvarDio client(TolvarDioOptions{.isJson = call.isJson, .isUserLogin = call.isUserLogin});
    auto ui = std::make_shared<TolvarInterceptor>(call.showError, call.showLoading);
    HttpCallOptions options;
    options.headers = std::move(call.headers);
    TolvarRequestArgs args{std::move(call.cancelToken), std::move(call.data), std::move(options),
                           std::move(call.queryParameters), call.timeoutMs, call.timeoutMs, call.timeoutMs};
    base::Future<BaseResponse<T>> sent;
    switch (call.method) {
        case Method::GET: sent = client.get<T>(std::move(call.path), ui, std::move(args)); break;
        case Method::POST: sent = client.post<T>(std::move(call.path), ui, std::move(args)); break;
        case Method::PUT: {
            base::Json data = std::move(args.data);
            sent = client.put<T>(std::move(call.path), std::move(data), ui, std::move(args));
            break;
        }
        case Method::DELETE: {
            base::Json data = std::move(args.data);
            sent = client.delete_<T>(std::move(call.path), std::move(data), ui, std::move(args));
            break;
        }
    }
    co_return co_await sent;
}

}  // namespace lumvale
