#include "app/widgets/qr_scanner_diagnostics.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

class QrScannerDiagnosticsTest : public testing::Test {
protected:
    std::vector<std::pair<QString, bool>> lines;
    QrScannerDiagnostics diagnostics{"camera2", "k3x9", [this](const QString& m, bool e) { lines.emplace_back(m, e); },
                                     [] { return base::Future<void>(); }};
};

TEST_F(QrScannerDiagnosticsTest, DetectionWritesTheLengthNotTheText) {
    diagnostics.detection(true, "qrCode", QStringLiteral("ABC"));
    diagnostics.detection(false, "qrCode", std::nullopt, QStringLiteral("not\r\n\tcode "));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, "session=k3x9 backend=camera2 event=detection format=qrCode rawLength=3 emitted=true");
    EXPECT_FALSE(lines[0].second);
    EXPECT_EQ(lines[1].first,
              "session=k3x9 backend=camera2 event=detection format=qrCode rawLength=0 emitted=false reason=not code");
}

TEST_F(QrScannerDiagnosticsTest, RedactsBySuspiciousNames) {
    diagnostics.event("fields", {{"accessCode", "ABCDEFGH"},
                                 {"clientId", "c"},
                                 {"deviceAndroidId", "d"},
                                 {"payloadLength", "8"},
                                 {"filePath", "/tmp/x"},
                                 {"imagePath", "/tmp/y"},
                                 {"sessionToken", "t"},
                                 {"RAW", "r"},
                                 {"rawLength", "3"},
                                 {"note", std::nullopt},
                                 {"multi", "a\n\nb\tc"}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first,
              "session=k3x9 backend=camera2 event=fields accessCode=<redacted> clientId=<redacted> "
              "deviceAndroidId=<redacted> payloadLength=<redacted> filePath=<redacted> imagePath=<redacted> "
              "sessionToken=<redacted> RAW=<redacted> rawLength=3 note=null multi=a b c");
}

TEST(QrScannerDiagnosticsSession, IdIsMicrosecondsInBase36) {
    EXPECT_EQ(QrScannerDiagnostics::newSessionId(1734200000000000), QString::number(1734200000000000LL, 36));
    EXPECT_EQ(QrScannerDiagnostics::newSessionId(35 * 36 + 10), "za");
}

}  // namespace
