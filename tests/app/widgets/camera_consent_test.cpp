// Windows' camera consent from the two stored switches.
#include "app/widgets/win32/camera_consent.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// A missing switch counts as no objection, and so does an unknown word such as "Prompt"; a "Deny"
// in either position is enough to refuse, even when the other is absent.
TEST(CameraConsentTest, DeniedWhenEitherSwitchSaysDeny) {
    const std::optional<std::wstring> none;
    EXPECT_EQ(cameraConsentFrom(none, none), CameraConsent::allowed);
    EXPECT_EQ(cameraConsentFrom(L"Allow", L"Allow"), CameraConsent::allowed);
    EXPECT_EQ(cameraConsentFrom(L"Deny", L"Allow"), CameraConsent::denied);
    EXPECT_EQ(cameraConsentFrom(none, L"Deny"), CameraConsent::denied);
    EXPECT_EQ(cameraConsentFrom(L"Prompt", none), CameraConsent::allowed);
}

}  // namespace
}  // namespace lumvale
