#pragma once
// The control-plane client of one call: the API host of the current region, the
// `token` and `Signature` headers, JSON or form bodies, the e-mail request
// policy, the user mark in the request's extra map, and the offline pre-check.
#include "app/network/_dio/lumvale/base_dio.h"

namespace lumvale {

struct TolvarDioOptions {
    bool isJson = true;        // JSON body, else form fields
    bool isUserLogin = false;  // the call is made as the signed-in user
};

class TolvarDio : public BaseDio {
public:
    // The request extra that marks a call made as the signed-in user.
    static constexpr const char* kIsUserLoginExtra = "lumvaleIsUserLogin";

    // Throws RequestSigningError when the signature cannot be made.
    explicit TolvarDio(TolvarDioOptions options = {});

    bool isUserLogin() const { return _isUserLogin; }

    // Whether the host has a connection; a query that fails counts as online.
    static base::Future<bool> isNetworkAvailable();

protected:
    void prepareRequest(Call& call) override;
    base::Future<std::optional<HttpError>> handleOnRequest(const HttpRequestOptions& about) override;
    EnvelopeReading handleOnSuccess(const HttpResponse& response) override;
    EnvelopeReading handleOnError(const HttpError& error) override;

private:
    bool _isUserLogin;
};

}  // namespace lumvale
