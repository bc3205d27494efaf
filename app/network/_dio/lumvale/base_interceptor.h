#pragma once
// Turns a text reply into data: an HTML page becomes no data with status -200
// (so the call is no success and its envelope unreadable); other text is
// decoded as JSON when it can be.
#include "app/network/_dio/base/http_interceptor.h"

namespace lumvale {

class BaseInterceptor : public HttpInterceptor {
public:
    // The status a reply gets when its body is an HTML page.
    static constexpr int kHtmlStatus = -200;

    void onResponse(HttpResponse& response, HttpInterceptorHandler& handler) override;
};

}  // namespace lumvale
