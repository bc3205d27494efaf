#pragma once
// Both sides of one method channel over a fresh messenger pair, for tests that
// call a host handler the way the application does.
#include "engine/method_channel.h"

#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

// Runs `future` to completion and rethrows its error, so that EXPECT_THROW
// and catch clauses see the error's type.
inline void rethrowFailure(const base::Future<engine::EncodableValue>& future) {
    ASSERT_TRUE(runUntilComplete(future));
    ASSERT_TRUE(future.hasError()) << "the call succeeded";
    future.result();
}

class ChannelHarness {
public:
    explicit ChannelHarness(const std::string& name) : host(messengers.platform(), name), app(messengers.application(), name) {
        messengers.setFaultReporter([this](const std::string& fault) { faults.push_back(fault); });
    }

    engine::MessengerPair messengers;
    engine::MethodChannel host;
    engine::MethodChannel app;
    // What the messenger reported of the handler: answers given twice or never.
    std::vector<std::string> faults;
};

}  // namespace test
