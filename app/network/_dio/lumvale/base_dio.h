#pragma once
// The request exchange of a control-plane client, from the call to the envelope:
// the pre-check, the loading overlay, the time-outs of the call, the headers of
// user-token paths, the send, the envelope, and the completion by the call's UI
// interceptor. Transport failures end in envelopes, never in thrown errors; any
// other failure is rethrown after the completion step ran.
//
// A client serves one call at a time and must outlive the calls it runs. A call
// whose context goes while it waits ends as cancelled at its next step and
// reaches nothing of the context (nor its UI interceptor, which goes with it).
#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "app/network/_dio/lumvale/control_plane_context.h"
#include "app/network/_dio/lumvale/tolvar_response.h"
#include "app/network/_dio/lumvale/ui_interceptor.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

enum class Method { GET, POST, DELETE, PUT };

std::string_view methodName(Method method);

// Named arguments of the verb operations; each verb reads only those its call passes on.
struct TolvarRequestArgs {
    static constexpr int kDefaultTimeoutMs = 10000;

    std::optional<HttpCancelToken> cancelToken;
    base::Json data;  // null: none
    std::optional<HttpCallOptions> options;
    std::optional<base::Json> queryParameters;
    int timeOut = kDefaultTimeoutMs;  // connect, in ms
    int receivTimeOut = kDefaultTimeoutMs;
    int sendTimeOut = kDefaultTimeoutMs;
};

class BaseDio {
public:
    explicit BaseDio(const ControlPlaneContext& context) : _context(context), _owner(context.lifetime.watch()) {}
    virtual ~BaseDio() = default;

    // The HTTP client, made on first use: 10,000 ms time-outs, JSON content
    // type, the transport interceptors and the control-plane connection adapter.
    HttpClient& dio();

    // GET with the query parameters; no body.
    template <class T>
    base::Future<BaseResponse<T>> get(std::string path, std::shared_ptr<UIinterceptor> ui, TolvarRequestArgs args = {});
    template <class T>
    base::Future<BaseResponse<T>> post(std::string path, std::shared_ptr<UIinterceptor> ui, TolvarRequestArgs args = {});
    // PUT: no options, no query parameters.
    template <class T>
    base::Future<BaseResponse<T>> put(std::string path, base::Json data, std::shared_ptr<UIinterceptor> ui,
                                      TolvarRequestArgs args = {});
    // DELETE: no cancel token, no options.
    template <class T>
    base::Future<BaseResponse<T>> delete_(std::string path, base::Json data, std::shared_ptr<UIinterceptor> ui,
                                          TolvarRequestArgs args = {});

    template <class T>
    base::Future<BaseResponse<T>> request(std::string path, std::optional<HttpCancelToken> cancelToken, base::Json data,
                                          Method method, std::optional<HttpCallOptions> options,
                                          std::optional<base::Json> queryParameters, std::shared_ptr<UIinterceptor> ui,
                                          int timeOut, int receivTimeOut, int sendTimeOut);

protected:
    struct Call {
        std::string path;
        std::optional<HttpCancelToken> cancelToken;
        base::Json data;
        Method method = Method::GET;
        HttpCallOptions options;
        std::optional<base::Json> queryParameters;
        HttpTimeouts timeouts;
    };

    // Adjusts the call before the exchange runs (the concrete client's preparation).
    virtual void prepareRequest(Call& call) = 0;
    // A transport error that stops the call before anything is sent, or none.
    virtual base::Future<std::optional<HttpError>> handleOnRequest(const HttpRequestOptions& about) = 0;
    virtual EnvelopeReading handleOnSuccess(const HttpResponse& response) = 0;
    virtual EnvelopeReading handleOnError(const HttpError& error) = 0;

    const ControlPlaneContext& context() const { return _context; }

private:
    struct ExchangeOutcome {
        EnvelopeReading reading;
        std::exception_ptr escaped;  // a failure other than a transport error
    };

    base::Future<ExchangeOutcome> exchange(Call call, std::shared_ptr<UIinterceptor> ui);
    // The cancel of a call whose context went, about the request `last` answers (when known).
    static EnvelopeReading endedByOwner(const ResponseEnvelope& last);

    const ControlPlaneContext& _context;
    // Whether the context is still there; read after every wait.
    base::LifetimeWatch _owner;
    std::optional<HttpClient> _dio;
};

template <class T>
base::Future<BaseResponse<T>> BaseDio::get(std::string path, std::shared_ptr<UIinterceptor> ui, TolvarRequestArgs args) {
    return request<T>(std::move(path), std::move(args.cancelToken), nullptr, Method::GET, std::nullopt,
                      std::move(args.queryParameters), std::move(ui), args.timeOut, args.receivTimeOut, args.sendTimeOut);
}

template <class T>
base::Future<BaseResponse<T>> BaseDio::post(std::string path, std::shared_ptr<UIinterceptor> ui, TolvarRequestArgs args) {
    return request<T>(std::move(path), std::move(args.cancelToken), std::move(args.data), Method::POST,
                      std::move(args.options), std::move(args.queryParameters), std::move(ui), args.timeOut,
                      args.receivTimeOut, args.sendTimeOut);
}

template <class T>
base::Future<BaseResponse<T>> BaseDio::put(std::string path, base::Json data, std::shared_ptr<UIinterceptor> ui,
                                           TolvarRequestArgs args) {
    return request<T>(std::move(path), std::move(args.cancelToken), std::move(data), Method::PUT, std::nullopt,
                      std::nullopt, std::move(ui), args.timeOut, args.receivTimeOut, args.sendTimeOut);
}

template <class T>
base::Future<BaseResponse<T>> BaseDio::delete_(std::string path, base::Json data, std::shared_ptr<UIinterceptor> ui,
                                               TolvarRequestArgs args) {
    return request<T>(std::move(path), std::nullopt, std::move(data), Method::DELETE, std::nullopt,
                      std::move(args.queryParameters), std::move(ui), args.timeOut, args.receivTimeOut,
                      args.sendTimeOut);
}

template <class T>
base::Future<BaseResponse<T>> BaseDio::request(std::string path, std::optional<HttpCancelToken> cancelToken,
                                               base::Json data, Method method, std::optional<HttpCallOptions> options,
                                               std::optional<base::Json> queryParameters,
                                               std::shared_ptr<UIinterceptor> ui, int timeOut, int receivTimeOut,
                                               int sendTimeOut) {
    if (!ui) throw std::invalid_argument("A control-plane call needs its UI interceptor");
    Call call{std::move(path),
              std::move(cancelToken),
              std::move(data),
              method,
              options.value_or(HttpCallOptions{}),
              std::move(queryParameters),
              {base::Duration(timeOut), base::Duration(sendTimeOut), base::Duration(receivTimeOut)}};
    // Each awaited future is a named local: g++ 12 may destroy temporaries of an
    // await expression twice.
    const base::Future<ExchangeOutcome> exchanged = exchange(std::move(call), ui);
    ExchangeOutcome outcome = co_await exchanged;
    BaseResponse<T> result;
    if (_owner) {
        const base::Future<BaseResponse<T>> completed =
            ui->completeRequest(typedEnvelope<T>(EnvelopeReading(outcome.reading)));
        result = co_await completed;
    }
    if (!_owner) result = typedEnvelope<T>(endedByOwner(outcome.reading.envelope));
    if (outcome.escaped) std::rethrow_exception(outcome.escaped);
    co_return result;
}

}  // namespace lumvale
