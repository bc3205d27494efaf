#pragma once
// A permission whose answers the test gives, in the order asked; it counts the questions.
#include "app/widgets/permission_util.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace lumvale {

class FakePermissionSource : public PermissionSource {
public:
    base::Future<PermissionStatus> status() override { return ask(false); }
    base::Future<PermissionStatus> request() override { return ask(true); }
    void answer(PermissionStatus status) {
        ASSERT_FALSE(_pending.empty());
        _pending.front().complete(status);
        _pending.pop_front();
    }
    std::size_t pending() const { return _pending.size(); }
    std::vector<bool> asked;  // whether each question asked the user
    // Set: every question is answered with it at once.
    std::optional<PermissionStatus> answerAtOnce;

private:
    base::Future<PermissionStatus> ask(bool user) {
        asked.push_back(user);
        if (answerAtOnce) {
            base::Completer<PermissionStatus> answered;
            answered.complete(*answerAtOnce);
            return answered.future();
        }
        _pending.emplace_back();
        return _pending.back().future();
    }
    std::deque<base::Completer<PermissionStatus>> _pending;
};

}  // namespace lumvale
