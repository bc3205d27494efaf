/*
 * Checks how a QR code is read from a picture in the gallery. Preparation writes three JPEG
 * candidates into a private temporary directory: a scaled one, a grey one with more contrast, and
 * that one turned by a quarter. The service offers them to a barcode decoder and then to a second
 * reader, and falls back to the picked file itself. Real ZXing readers cover the whole path, while
 * scripted ones pin the order of attempts. A fake clock drives the twelve-second limit, and the
 * service tests also check that the directory is gone at the end.
 */
#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_service.h"
#include "app/pages/connection/join/scan_qrcode/qr_image_analysis_worker.h"
#include "base/async/fake_clock.h"
#include "qr_analysis/qr_barcode_decoder.h"
#include "qr_analysis/qrcode_analysis_platform.h"
#include "tests/support/run_loop.h"
#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

using namespace lumvale;

namespace {

// Draws the code with a margin of four modules, the quiet zone that the QR standard asks for. The
// picture takes its size from the matrix, so the loops stay in range whatever size the writer
// returns.
QImage qrPicture(const std::string& text, int side) {
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text, side, side);
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x) image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// Scripted barcode decoder: texts per file name, an optional close failure, and the paths it saw.
class ScriptedBarcodeDecoder final : public QrBarcodeDecoder {
public:
    std::map<QString, std::vector<QString>> textsByName;
    bool closeFails = false;
    std::vector<QString> seen;

    // Each reader refers back to this object, so the script and the list of attempts are shared
    // between readers; the decoder must outlive them.
    std::unique_ptr<QrBarcodeReader> create() override { return std::make_unique<Reader>(*this); }

private:
    class Reader final : public QrBarcodeReader {
    public:
        explicit Reader(ScriptedBarcodeDecoder& owner) : _owner(owner) {}
        std::vector<QString> decode(const QString& path) override {
            // The attempt is noted before the lookup, so files without a script count too. Only
            // the file name is kept, because the candidates' directory has a different name on
            // each run.
            _owner.seen.push_back(QFileInfo(path).fileName());
            const auto it = _owner.textsByName.find(QFileInfo(path).fileName());
            return it == _owner.textsByName.end() ? std::vector<QString>{} : it->second;
        }
        void close() override {
            if (_owner.closeFails) throw std::runtime_error("decoder not closed");
        }

    private:
        ScriptedBarcodeDecoder& _owner;
    };
};

// The second reader, scripted by file name like the first. Its futures are already complete, and a
// file without an entry gives no text; attempts are not recorded here.
class ScriptedAnalysis final : public QrcodeAnalysisPlatform {
public:
    std::map<QString, QString> textByName;
    base::Future<std::optional<QString>> analysisImage(const QString& path) override {
        const auto it = textByName.find(QFileInfo(path).fileName());
        if (it == textByName.end()) return base::Future<std::optional<QString>>::value(std::nullopt);
        return base::Future<std::optional<QString>>::value(it->second);
    }
};

// Every test gets its own temporary folder, so the check for left-over directories sees only its own.
class QrImageAnalysisTest : public testing::Test {
protected:
    // Both folders already exist when this body runs, so the input folder is created under the
    // previous temporary path and stays out of the search for left-over directories.
    QrImageAnalysisTest() { _environment.set("TMPDIR", _temp.path().toUtf8()); }

    // PNG loses nothing, so the code under test gets exactly the pixels that were drawn. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    QString write(const QImage& image, const QString& name) {
        const QString path = _inputs.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QStringList galleryDirectories() const {
        return QDir(_temp.path()).entryList({QStringLiteral("tolvar_qr_gallery_*")}, QDir::Dirs | QDir::Hidden);
    }

    QTemporaryDir _temp;
    QTemporaryDir _inputs;
    test::ScopedEnvironment _environment;
    base::FakeClock _clock;
};

TEST_F(QrImageAnalysisTest, PreparesThreeCandidatesScaledByTheLongerSide) {
    // The longer side goes from 4000 to 1280, a factor of 0.32, so 3000 becomes 960. The turned
    // candidate has the two sides swapped.
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(qRgb(40, 90, 200));
    const std::optional<QrGalleryPrepareResult> prepared = prepareGalleryQrImagesNow(write(large, "large.png"));
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->imagePaths.size(), 3);
    const QStringList names{"0_normalized.jpg", "1_enhanced.jpg", "2_rot90_enhanced.jpg"};
    const QList<QSize> sizes{{1280, 960}, {1280, 960}, {960, 1280}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(prepared->imagePaths[i], QDir(prepared->directoryPath).filePath(names[i]));
        EXPECT_EQ(QImageReader(prepared->imagePaths[i]).size(), sizes[i]) << names[i].toStdString();
    }
    EXPECT_TRUE(QFileInfo(prepared->directoryPath).fileName().startsWith("tolvar_qr_gallery_"));
    // The directory holds copies of a user's picture, so neither the group nor others may read it,
    // and others may not enter it.
    EXPECT_EQ(QFileInfo(prepared->directoryPath).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
    // The averaged colour survives the scaling (JPEG may move it a little).
    const QRgb pixel = QImage(prepared->imagePaths[0]).pixel(640, 480);
    EXPECT_NEAR(qRed(pixel), 40, 3);
    EXPECT_NEAR(qBlue(pixel), 200, 3);
    // Preparation was called directly, without the service that would otherwise clean up, so the
    // test removes the directory itself.
    QDir(prepared->directoryPath).removeRecursively();
}

TEST_F(QrImageAnalysisTest, PictureSteps) {
    // The longer side, 1000, is within 1280, so the picture must come back untouched, including
    // its low alpha. The odd pixel in the last corner would show a crop or a resampling.
    QImage small(1000, 800, QImage::Format_ARGB32);
    small.fill(qRgba(1, 2, 3, 4));
    small.setPixel(999, 799, qRgba(250, 0, 9, 255));
    EXPECT_EQ(qr_gallery::normalizeSize(small), small);

    // Averaging: each target pixel of a halved 2560-wide stripe picture is the mean of a 2x2 block.
    QImage stripes(2560, 2, QImage::Format_RGB32);
    // Even columns are (0, 0, 100) and odd ones (200, 100, 0), so each 2x2 block averages to (100,
    // 50, 50). Taking the nearest pixel instead would return one of the two stripes.
    for (int x = 0; x < 2560; ++x)
        for (int y = 0; y < 2; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(200, 100, 0) : qRgb(0, 0, 100));
    const QImage halved = qr_gallery::normalizeSize(stripes);
    ASSERT_EQ(halved.size(), QSize(1280, 1));
    EXPECT_EQ(halved.pixel(7, 0), qRgb(100, 50, 50));

    // Grey 0.299/0.587/0.114 (Qt's own weights give 126 for the first), then the contrast table.
    QImage colours(5, 1, QImage::Format_ARGB32);
    const QRgb in[] = {qRgba(200, 100, 50, 255), qRgba(10, 200, 30, 77), qRgb(255, 255, 255), qRgb(0, 0, 0),
                       qRgb(128, 128, 128)};
    // The first pixel has grey 59.8 + 58.7 + 5.7 = 124.2, cut to 124, and the contrast step gives
    // 120.14, so 120. The second has 123.81, which must be cut to 123 and gives 118; rounding it
    // to 124 would give 120. The alpha of 77 passes through unchanged.
    const int grey[] = {120, 118, 255, 0, 128};
    for (int x = 0; x < 5; ++x) colours.setPixel(x, 0, in[x]);
    const QImage enhanced = qr_gallery::enhanceForScanner(colours);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(enhanced.pixel(x, 0), qRgba(grey[x], grey[x], grey[x], qAlpha(in[x]))) << "pixel " << x;

    // A quarter clockwise: rows [a b c; d e f] become [d a; e b; f c].
    QImage grid(3, 2, QImage::Format_ARGB32);
    // The red channel carries the position 0 to 5, so a is 0 and d is 3, and the first turned row
    // must read 3, 0.
    for (int i = 0; i < 6; ++i) grid.setPixel(i % 3, i / 3, qRgb(i, 0, 0));
    const QImage turned = qr_gallery::rotateClockwise(grid);
    ASSERT_EQ(turned.size(), QSize(2, 3));
    const int expected[3][2] = {{3, 0}, {4, 1}, {5, 2}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(qRed(turned.pixel(x, y)), expected[y][x]) << x << "," << y;
}

// Every grey level v keeps its level through the grey step, so it comes out as the contrast
// table's entry for v: the integer part of ((v / 255 - 0.5) * 2.1025 + 0.5) * 255, limited to
// 0..255, here in exact integers (2.1025 v - 140.56875, never an integer itself).
TEST_F(QrImageAnalysisTest, EveryGreyLevelGoesThroughTheContrastTableAsItself) {
    QImage levels(256, 1, QImage::Format_ARGB32);
    // Alpha runs against the grey level, so a mix-up of the two or a lost alpha shows at nearly
    // every pixel.
    for (int v = 0; v < 256; ++v) levels.setPixel(v, 0, qRgba(v, v, v, 255 - v));
    const QImage enhanced = qr_gallery::enhanceForScanner(levels);
    for (int v = 0; v < 256; ++v) {
        // Level 128 gives 26912000 - 14056875 = 12855125, which is 128 after the division. Levels
        // up to 67 end at 0, level 188 gives 254, and from 189 on the limit of 255 applies.
        const long long scaled = 210250LL * v - 14056875LL;  // in hundred-thousandths
        const int contrasted = scaled < 0 ? 0 : static_cast<int>(std::min(scaled / 100000, 255LL));
        EXPECT_EQ(enhanced.pixel(v, 0), qRgba(contrasted, contrasted, contrasted, 255 - v)) << "level " << v;
    }
}

TEST_F(QrImageAnalysisTest, ZxingReadsAPlainCodeAndLeavesNoDirectory) {
    ZxingQrBarcodeDecoder barcode;
    ZxingQrcodeAnalysis analysis;
    // The fake clock is not advanced in this test, so the time limit cannot cut the real decoding
    // short on a slow machine.
    QrImageAnalysisService service(barcode, analysis, _clock);
    const QString path = write(qrPicture("abcd-efgh", 400), "code.png");
    // The text comes back as it was encoded, with its dash and small letters; tidying it into an
    // access code is not done at this stage.
    EXPECT_EQ(test::await(service.analyze(path)), std::optional<QString>("abcd-efgh"));
    EXPECT_TRUE(galleryDirectories().isEmpty());
}

TEST_F(QrImageAnalysisTest, UnreadableFileFallsBackToItselfAndGivesNothing) {
    ZxingQrBarcodeDecoder barcode;
    ZxingQrcodeAnalysis analysis;
    QrImageAnalysisService service(barcode, analysis, _clock);
    // The file exists and can be opened but holds no picture, so no candidates can be made and the
    // readers are left with the picked file.
    const QString path = _inputs.filePath("broken.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xD8\xFF not really a picture");
    file.close();
    // A picture that cannot be read ends in an empty answer, not in an exception.
    EXPECT_EQ(test::await(service.analyze(path)), std::nullopt);
    EXPECT_TRUE(galleryDirectories().isEmpty());
}

// One row: what each reader finds per file name, the expected answer, and the files that the
// barcode decoder must have tried, in order.
struct ScriptCase {
    const char* name;
    std::map<QString, std::vector<QString>> barcode;
    std::map<QString, QString> analysis;
    std::optional<QString> answer;
    std::vector<QString> barcodeTries;
};

class QrImageAnalysisScriptTest : public QrImageAnalysisTest, public testing::WithParamInterface<ScriptCase> {};

TEST_P(QrImageAnalysisScriptTest, TriesDecodersInOrder) {
    const ScriptCase& c = GetParam();
    ScriptedBarcodeDecoder barcode;
    barcode.textsByName = c.barcode;
    ScriptedAnalysis analysis;
    analysis.textByName = c.analysis;
    QrImageAnalysisService service(barcode, analysis, _clock);
    // What the picture shows does not matter, as the readers are scripted, but it has to be a
    // readable image so that all three candidates are made.
    EXPECT_EQ(test::await(service.analyze(write(qrPicture("x", 100), "picked.png"))), c.answer);
    EXPECT_EQ(barcode.seen, c.barcodeTries);
    EXPECT_TRUE(galleryDirectories().isEmpty());
}

const std::vector<QString> kCandidates{"0_normalized.jpg", "1_enhanced.jpg", "2_rot90_enhanced.jpg"};
const std::vector<QString> kCandidatesThenPicked{"0_normalized.jpg", "1_enhanced.jpg", "2_rot90_enhanced.jpg",
                                                 "picked.png"};

// The barcode decoder goes through all three candidates before the second reader starts; otherwise
// the second row would list only the first candidate. The picked file is tried after both have
// failed. Texts are trimmed and blank ones skipped, so {"", " ABCDEFGH "} gives ABCDEFGH.
INSTANTIATE_TEST_SUITE_P(
    Scripts, QrImageAnalysisScriptTest,
    testing::Values(
        ScriptCase{"OnlyTheTurnedCandidateReads", {{"2_rot90_enhanced.jpg", {"", " ABCDEFGH "}}}, {}, "ABCDEFGH", kCandidates},
        ScriptCase{"SecondReaderOnCandidateZeroWinsOverPicked",
                   {{"picked.png", {"PICKED"}}},
                   {{"0_normalized.jpg", " CANDIDATE "}, {"1_enhanced.jpg", "LATER"}},
                   "CANDIDATE",
                   kCandidates},
        ScriptCase{"PickedFileIsTheLastResort", {{"picked.png", {"PICKED"}}}, {}, "PICKED", kCandidatesThenPicked},
        ScriptCase{"BlankTextsCountAsNothing",
                   {{"0_normalized.jpg", {"  "}}, {"picked.png", {"\t"}}},
                   {{"1_enhanced.jpg", "   "}},
                   std::nullopt,
                   kCandidatesThenPicked}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST_F(QrImageAnalysisTest, CloseErrorReachesTheCallerAfterTheDirectoryIsGone) {
    ScriptedBarcodeDecoder barcode;
    // No texts are scripted, so the failing close is the only thing that can end this run early.
    barcode.closeFails = true;
    ScriptedAnalysis analysis;
    QrImageAnalysisService service(barcode, analysis, _clock);
    const base::Future<std::optional<QString>> answer = service.analyze(write(qrPicture("x", 100), "picked.png"));
    ASSERT_TRUE(test::runUntilComplete(answer));
    EXPECT_THROW(answer.result(), std::runtime_error);
    // One entry shows that the reader is closed before the second candidate is tried, and that the
    // exception ends the run there instead of moving on to the next file.
    EXPECT_EQ(barcode.seen, std::vector<QString>{"0_normalized.jpg"});
    EXPECT_TRUE(galleryDirectories().isEmpty());
}

TEST_F(QrImageAnalysisTest, PastTwelveSecondsAnswersNothingAndStillRemovesTheDirectory) {
    ScriptedBarcodeDecoder barcode;
    ScriptedAnalysis analysis;
    analysis.textByName = {{"0_normalized.jpg", "LATE"}};
    base::Completer<std::optional<QrGalleryPrepareResult>> preparation;
    // The last argument replaces the preparation step with a future that the test completes by
    // hand, so the work can be held back beyond the limit.
    QrImageAnalysisService service(barcode, analysis, _clock,
                                   [&](const QString&) { return preparation.future(); });
    const QString path = write(qrPicture("x", 100), "picked.png");
    const base::Future<std::optional<QString>> answer = service.analyze(path);

    // One millisecond short of the limit there must be no answer; the next millisecond makes it
    // exactly 12000.
    _clock.advance(std::chrono::milliseconds(11999));
    EXPECT_FALSE(answer.isCompleted());
    _clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::runUntilComplete(answer));
    EXPECT_EQ(answer.result(), std::nullopt);

    // The late work ends: its answer is dropped and its directory removed.
    preparation.complete(prepareGalleryQrImagesNow(path));
    // Completing the future only schedules the rest of the work, so the new directory is still
    // there and the check after it really watches it being removed.
    ASSERT_EQ(galleryDirectories().size(), 1);
    EXPECT_TRUE(test::runUntil([&] { return galleryDirectories().isEmpty(); }));
    // The directory goes before the late work's last steps, which run on later
    // turns: let them end before the test does, or their frames outlive it.
    _clock.flush();
    // The script would have given LATE for the first candidate; the answer already handed out must
    // not change to it.
    EXPECT_EQ(answer.result(), std::nullopt);
}

}  // namespace
