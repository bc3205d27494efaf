// The product picture's fetch as the device list makes it: the control-plane stand-in's
// PNG through the picture client, with the real HTTP log and the real log writer, and
// what that leaves in the log file.
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "app/utils/logan/logan.h"
#include "app/widgets/product_picture_cache.h"
#include "standins/control_plane/control_plane_standin.h"
#include "standins/control_plane/product_pictures.h"
#include "tests/app/utils/logan/logan_test_files.h"
#include "tests/support/closed_log.h"
#include "tests/support/run_loop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace lumvale {
namespace {

class ProductPictureLog : public ::testing::Test {
protected:
    test::LogHome home;
    ControlPlaneStandin standin{sharedTestAuthority(), {}};
    quint16 port = standin.listen();
    LoganHttpRecorder httpLog;
    HttpClient client = ProductPictureCache::createClient(httpLog);
    QTemporaryDir disk;
    ProductPictureCache cache{client, disk.path()};
};

TEST_F(ProductPictureLog, ThePictureIsWrittenAsItsSizeAndTheFileHoldsNoControlBytes) {
    const std::string address = product_pictures::address("localhost:" + std::to_string(port), "VX1");
    const base::Future<QImage> loaded = cache.load(QString::fromStdString(address));
    ASSERT_TRUE(test::runUntilComplete(loaded));
    EXPECT_FALSE(loaded.result().isNull()) << "the picture itself arrives whole";
    ASSERT_TRUE(test::runUntilComplete(Logan::flush()));

    const QByteArray log = logan_test::readAll(QString::fromStdString(Logan::logFilePath()));
    const QByteArray marker = "body:\n<binary " + QByteArray::number(product_pictures::png().size()) + " bytes>";
    EXPECT_TRUE(log.contains("interface: /products/VX1/front.png\nmethod: GET\nstatusCode: 200\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(marker)) << log.toStdString();
    const auto control = std::find_if(log.begin(), log.end(), [](char c) { return static_cast<unsigned char>(c) < 0x09; });
    EXPECT_EQ(control, log.end()) << "a byte below 0x09 at offset " << (control - log.begin());
}

}  // namespace
}  // namespace lumvale
