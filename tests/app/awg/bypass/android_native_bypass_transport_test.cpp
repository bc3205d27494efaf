/*
 * Checks that the transport answers false when asked whether to use HTTP, and that its failure
 * type carries a code and a message, with a default for an empty text.
 */
#include "app/awg/bypass/android_native_bypass_transport.h"

#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

TEST(AndroidNativeBypassTransport, IsNeverUsedAndItsFailureNamesCodeAndMessage) {
    base::FakeClock clock;
    auto useHttp = AndroidNativeBypassTransport::shouldUseHttp();
    clock.flush();
    EXPECT_FALSE(useHttp.result());

    // An empty message is replaced by the default, and what() joins the code's name with that
    // replaced text.
    const ControlPlaneTransportFailure unnamed(ControlPlaneTransportErrorCode::tlsFailed, "");
    EXPECT_EQ(unnamed.errorMessage(), "Control plane unavailable");
    EXPECT_STREQ(unnamed.what(), "ControlPlaneTransportFailure(ControlPlaneTransportErrorCode.tlsFailed, "
                                 "Control plane unavailable)");
    const ControlPlaneTransportFailure named(ControlPlaneTransportErrorCode::dnsFailed, "no answer");
    EXPECT_EQ(named.errorCode(), ControlPlaneTransportErrorCode::dnsFailed);
    EXPECT_EQ(named.errorMessage(), "no answer");
}

}  // namespace
}  // namespace lumvale
