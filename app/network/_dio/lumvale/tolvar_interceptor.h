#pragma once
// The UI policy of every control-plane call: the client's own error list.
#include "app/network/_dio/lumvale/ui_interceptor.h"

class TolvarInterceptor : public UIinterceptor {
public:
    explicit TolvarInterceptor(bool showError = true, bool showLoading = true) : UIinterceptor(showError, showLoading) {
        errorList = TolvarErrors::allErrors();
    }
};
