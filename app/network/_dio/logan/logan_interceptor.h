#pragma once
// Hands every request, response and error of an HTTP client to the log recording
// and passes each on unchanged. The recorder belongs to the owner and outlives the
// clients. UI thread only.
#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/base/http_interceptor.h"

namespace lumvale {

class LoganHttpRecorder;

class LoganInterceptor : public HttpInterceptor {
public:
    explicit LoganInterceptor(LoganHttpRecorder& recorder) : _recorder(recorder) {}

    void onRequest(HttpRequestOptions& options, HttpInterceptorHandler& handler) override;
    void onResponse(HttpResponse& response, HttpInterceptorHandler& handler) override;
    void onError(HttpError& error, HttpInterceptorHandler& handler) override;

    // Puts one in front of `client`'s interceptors (so it sees a request before any
    // other does), unless the client already has one.
    static void addTo(HttpClient& client, LoganHttpRecorder& recorder);

private:
    LoganHttpRecorder& _recorder;
};

}  // namespace lumvale
