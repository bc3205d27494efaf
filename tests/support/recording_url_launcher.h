#pragma once
// A URL launcher that records every address it is given and answers when the test says
// so: success, failure or an exception.
#include "app/pages/personal/web_page/url_launcher.h"
#include "base/async/future.h"

#include <QUrl>

#include <stdexcept>
#include <vector>

namespace test {

class RecordingUrlLauncher final : public lumvale::UrlLauncher {
public:
    base::Future<bool> launch(const QUrl& address) override {
        addresses.push_back(address);
        _pending.emplace_back();
        return _pending.back().future();
    }

    bool hasPending() const { return !_pending.empty(); }
    void answer(bool launched) { take().complete(launched); }
    void fail() { take().completeError(std::make_exception_ptr(std::runtime_error("no desktop handler"))); }
    // Ends every launch still waiting, so that no wait is left suspended.
    void answerAll(bool launched) {
        while (hasPending()) answer(launched);
    }

    std::vector<QUrl> addresses;

private:
    base::Completer<bool> take() {
        base::Completer<bool> first = _pending.front();
        _pending.erase(_pending.begin());
        return first;
    }

    std::vector<base::Completer<bool>> _pending;
};

}  // namespace test
