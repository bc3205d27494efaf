#pragma once
// A MethodResult that records every answer, for calling a channel handler
// directly: a handler must answer exactly once.
#include "engine/method_result.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct MethodAnswer {
    enum class Kind { success, error, notImplemented };
    Kind kind;
    engine::EncodableValue value;  // success
    std::string code;              // error
    std::optional<std::string> message;
};

class RecordingMethodResult : public engine::MethodResult {
public:
    explicit RecordingMethodResult(std::shared_ptr<std::vector<MethodAnswer>> answers) : _answers(std::move(answers)) {}

    void success(const engine::EncodableValue& result) override {
        _answers->push_back({MethodAnswer::Kind::success, result, {}, {}});
    }
    void error(const std::string& code, const std::optional<std::string>& message,
               const engine::EncodableValue&) override {
        _answers->push_back({MethodAnswer::Kind::error, {}, code, message});
    }
    void notImplemented() override { _answers->push_back({MethodAnswer::Kind::notImplemented, {}, {}, {}}); }

private:
    std::shared_ptr<std::vector<MethodAnswer>> _answers;
};

// Calls `handler` with a recording result and returns the single answer it
// gave (the test fails when it gave none or more than one).
template <class Handler>
MethodAnswer answerOf(const std::string& method, Handler handler) {
    auto answers = std::make_shared<std::vector<MethodAnswer>>();
    handler(engine::MethodCall{method, {}}, std::make_unique<RecordingMethodResult>(answers));
    EXPECT_EQ(answers->size(), 1u) << method;
    return answers->empty() ? MethodAnswer{MethodAnswer::Kind::notImplemented, {}, "no answer", {}} : answers->front();
}

}  // namespace test
