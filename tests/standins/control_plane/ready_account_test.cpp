// The ready account of the stand-in's program: its printed binding code binds the second
// device to the account once.
#include "standins/control_plane/control_plane_standin.h"
#include "standins/control_plane/ready_account.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::Json;

// Binds a spare device to a ready account with a one-time code, then tries the same code again.
// The account is added first, the code comes from addSpareDevice, and the token comes straight
// from signIn instead of a login request. The account's devices are read between the two attempts,
// so they show the effect of the first one alone.
TEST(StandinReadyAccount, TheBindingCodeBindsTheSecondDeviceOnce) {
    InMemoryControlPlane plane{nullptr, 5};
    ready_account::addTo(plane, false);
    const std::string code = ready_account::addSpareDevice(plane);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{8}$")).match(QString::fromStdString(code)).hasMatch()) << code;
    const std::string token = plane.signIn(ready_account::kUserName);
    const auto bind = [&] {
        // An answer without verifyResult reads as false, the same as a refused code.
        return plane
            .handle(RecordedRequest{.method = "POST", .path = "/inc/m-lumvale/device/v1/bind-code/bind",
                                    .headers = {{"token", token}},
                                    .body = QByteArray::fromStdString(Json{{"bindCode", code}}.dump()),
                                    .contentType = "application/json"})
            ->info.value("verifyResult", false);
    };

    EXPECT_TRUE(bind());
    std::vector<std::string> macs;
    for (const DeviceRecord& device : plane.accounts().at(ready_account::kUserName).devices) macs.push_back(device.mac);
    // The order counts in this comparison: the newly bound device has to follow the one the
    // account already had.
    EXPECT_EQ(macs, (std::vector<std::string>{ready_account::device().mac, ready_account::spareDevice().mac}));
    EXPECT_FALSE(bind()) << "the code is used";
}

}  // namespace
