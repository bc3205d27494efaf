// The product picture: the address lookup with its generations, and the picture itself
// fetched from a loopback image server through the application's HTTP client.
#include "app/widgets/device_product_icon.h"
#include "app/widgets/product_picture_cache.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/linux/held_loopback_port.h"
#include "tests/support/run_loop.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace lumvale {
namespace {

// Answers each lookup when the test says so; a blank model gets none at once, as the
// repository does.
class ScriptedPictureSource final : public ProductPictureSource {
public:
    base::Future<std::optional<std::string>> resolve(std::optional<std::string> model, std::string scope,
                                                     bool signedIn) override {
        asked.push_back(model.value_or("<none>") + "|" + scope + "|" + (signedIn ? "in" : "out"));
        if (!model || QString::fromStdString(*model).trimmed().isEmpty()) {
            return base::Future<std::optional<std::string>>::value(std::nullopt);
        }
        // The completer is created on the first lookup of a model and kept under its name, so a
        // test can answer lookups in an order of its choosing.
        return pending[*model].future();
    }
    std::string scope() const override { return "https://api.example"; }
    bool loggedIn() const override { return signedIn; }

    void answer(const std::string& model, std::optional<std::string> address) {
        pending[model].complete(std::move(address));
    }

    // Changing this notifies nobody; a test must emit loggedInChanged itself, which also lets it
    // emit the signal without a change.
    bool signedIn = false;
    std::vector<std::string> asked;
    std::map<std::string, base::Completer<std::optional<std::string>>> pending;
};

QByteArray pictureBytes(QRgb color) {
    // One plain colour throughout, so a sampled pixel identifies the picture whatever scaling the
    // icon applies.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class DeviceProductIconTest : public ShellScreenTest {
protected:
    // The handlers run on the test's own event loop, so requests needs no lock, but a picture
    // arrives only while the loop runs. A path without a route here, such as "/missing.png", is
    // answered with not found.
    DeviceProductIconTest() {
        server.route("/red.png", [this] {
            ++requests;
            return QHttpServerResponse("image/png", pictureBytes(0xFFFF0000));
        });
        server.route("/blue.png", [this] {
            ++requests;
            return QHttpServerResponse("image/png", pictureBytes(0xFF0000FF));
        });
        server.route("/broken.png", [this] {
            ++requests;
            return QHttpServerResponse("image/png", QByteArray("not a picture"));
        });
        // No port is given, so the system picks a free one and tests running side by side do not
        // collide; 0 means that listening failed.
        port = server.listen(QHostAddress::LocalHost);
        EXPECT_NE(port, 0);
    }

    std::string address(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // The source and the image provider are registered before the QML is loaded, because the icon
    // looks them up as it is created. The model is pasted in as QML source, so a string needs its
    // own quotes and undefined can be passed as it is. The result is null when loading fails.
    QQuickItem* loadIcon(const QByteArray& model) {
        provideQmlSingleton<ProductPictureSource>(bench.engine(), source);
        // The engine takes ownership of the provider, hence the bare new. The provider works on
        // the fixture's cache.
        bench.engine().addImageProvider(QString::fromLatin1(ProductPictureProvider::kName),
                                        new ProductPictureProvider(cache));
        return loadShell("Item { DeviceProductIcon { objectName: \"icon\"; width: 54; height: 28; model: " + model +
                         " } }")
                   ? bench.item(QStringLiteral("icon"))
                   : nullptr;
    }
    QQuickItem* icon() const { return bench.item(QStringLiteral("icon")); }
    bool showsFallback() const { return bench.item(QStringLiteral("productFallback"))->isVisible(); }
    // Runs the loop until the picture's load ended one way or the other.
    bool pictureSettled() const {
        // The status is read as a number through the property system, since the enumeration
        // belongs to the QML Image type.
        const int status = bench.item(QStringLiteral("productPicture"))->property("status").toInt();
        return status == 1 /* Ready */ || status == 3 /* Error */;
    }
    // The icon is 54 by 28 and sits at the origin of its parent, so (27, 14) is its middle.
    QRgb centre(const QString& name) { return bench.grab(name).pixel(27, 14); }

    QHttpServer server;
    quint16 port = 0;
    int requests = 0;
    ScriptedPictureSource source;
    HttpClient client;
    QTemporaryDir disk;
    // Declared after the client and the directory it is built from, so it is destroyed before
    // either of them.
    ProductPictureCache cache{client, disk.path()};
};

TEST_F(DeviceProductIconTest, ShowsTheFallbackUntilThePictureArrives) {
    ASSERT_TRUE(loadIcon("\"GW-1\""));
    EXPECT_EQ(source.asked, (std::vector<std::string>{"GW-1|https://api.example|out"}));
    EXPECT_TRUE(showsFallback());
    bench.grab(QStringLiteral("fallback"));

    source.answer("GW-1", address("/red.png"));
    // Waits for the icon's own verdict rather than for the request, since the picture still has to
    // be decoded after the server has answered.
    ASSERT_TRUE(test::runUntil([&] { return icon()->property("showsPicture").toBool(); }));
    EXPECT_FALSE(showsFallback());
    EXPECT_EQ(centre(QStringLiteral("picture")), 0xFFFF0000u);
    EXPECT_EQ(requests, 1);
}

TEST_F(DeviceProductIconTest, AModelChangedDuringTheLookupShowsOnlyTheSecondResult) {
    ASSERT_TRUE(loadIcon("\"GW-1\""));
    // The second lookup starts while the first is unanswered, so both are pending and the test
    // decides which ends first.
    icon()->setProperty("model", QStringLiteral("GW-2"));
    EXPECT_EQ(source.asked.size(), 2u);
    source.answer("GW-1", address("/red.png"));
    test::runUntil([&] { return source.pending["GW-1"].isCompleted(); });
    // Gives the late answer a chance to be delivered. Without this the empty address could mean
    // that it had not arrived yet, not that it was dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(icon()->property("address").toString(), QString()) << "the stale result is dropped";
    EXPECT_TRUE(showsFallback());

    source.answer("GW-2", address("/blue.png"));
    ASSERT_TRUE(test::runUntil([&] { return icon()->property("showsPicture").toBool(); }));
    EXPECT_EQ(centre(QStringLiteral("second_result")), 0xFF0000FFu);
    // Both addresses were answered, yet the server saw one request: "/red.png" was discarded
    // before anything tried to load it.
    EXPECT_EQ(requests, 1) << "the first picture is never fetched";
}

TEST_F(DeviceProductIconTest, ASignInChangeAsksAgainButTheSameValuesDoNot) {
    ASSERT_TRUE(loadIcon("\"GW-1\""));
    icon()->setProperty("model", QStringLiteral("GW-1"));
    // signedIn is still false here, so the signal brings nothing new, just like the equal model
    // set above; the count stays at 1.
    emit source.loggedInChanged();
    EXPECT_EQ(source.asked.size(), 1u);
    source.signedIn = true;
    emit source.loggedInChanged();
    EXPECT_EQ(source.asked, (std::vector<std::string>{"GW-1|https://api.example|out", "GW-1|https://api.example|in"}));
}

struct FallbackCase {
    const char* name;
    // QML source, not a plain string: "\"\"" is an empty model, "undefined" is no model at all.
    QByteArray model;
    const char* path;  // the picture's address on the server, or none
    bool nothingListens = false;  // the address's port is one where nothing listens
};

// Found by GoogleTest through the argument's namespace, so a failing case is reported by its name
// and not as raw bytes.
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class DeviceProductIconFallbackTest : public DeviceProductIconTest,
                                      public ::testing::WithParamInterface<FallbackCase> {
protected:
    const test::HeldLoopbackPort closed;  // held for the whole test, so that nothing ever listens on it
    std::string pictureAddress() const {
        if (!GetParam().nothingListens) return address(GetParam().path);
        return "http://127.0.0.1:" + std::to_string(closed.port()) + GetParam().path;
    }
};

// The default picture stays, one log record tells why, and the image view reports nothing
// (its failures would print QML warnings on the terminal, which fail the test).
TEST_P(DeviceProductIconFallbackTest, KeepsTheFallbackQuietly) {
    // Created before the icon loads, so that a record written early in the load is captured too.
    logan_test::LoganCapture log;
    ASSERT_TRUE(loadIcon(GetParam().model));
    const std::string picture = GetParam().path ? pictureAddress() : "";
    if (GetParam().path) {
        source.answer("GW-1", picture);
        // The address is awaited first, so that the status read next belongs to this picture and
        // not to the view before it had one.
        ASSERT_TRUE(test::runUntil([&] { return icon()->property("address").toString() != QString(); }));
        ASSERT_TRUE(test::runUntil([&] { return pictureSettled(); }));
    }
    EXPECT_TRUE(showsFallback());
    EXPECT_FALSE(icon()->property("showsPicture").toBool());
    bench.grab(QStringLiteral("fallback"));
    const std::vector<std::string> records = log.messages();
    // A model without an address leads to no load and so to no record; a load that fails gives
    // exactly one, which rules out a retry or a second report.
    ASSERT_EQ(records.size(), GetParam().path ? 1u : 0u) << ::testing::PrintToString(records);
    if (GetParam().path) {
        EXPECT_TRUE(records[0].starts_with("ProductPicture: " + picture + " did not load")) << records[0];
        EXPECT_EQ(records[0].find('\n'), std::string::npos) << "one line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceProductIconFallbackTest,
    ::testing::Values(FallbackCase{"EmptyModel", "\"\"", nullptr}, FallbackCase{"NoModel", "undefined", nullptr},
                      FallbackCase{"MissingPicture", "\"GW-1\"", "/missing.png"},
                      FallbackCase{"UndecodablePicture", "\"GW-1\"", "/broken.png"},
                      FallbackCase{"NothingListens", "\"GW-1\"", "/front.png", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceProductIconTest, APictureIsFetchedOnceThenServedFromMemoryAndFromDisk) {
    const QString red = QString::fromStdString(address("/red.png"));
    const base::Future<QImage> first = cache.load(red);
    // Asked for before the loop has run, so the first fetch is still under way and the second
    // caller has to join it.
    const base::Future<QImage> shared = cache.load(red);
    ASSERT_TRUE(test::runUntilComplete(first));
    ASSERT_TRUE(test::runUntilComplete(shared));
    EXPECT_EQ(first.result().pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(requests, 1) << "one fetch per address at a time";
    ASSERT_TRUE(test::runUntilComplete(cache.load(red)));
    EXPECT_EQ(requests, 1) << "from memory";

    // A second cache over the same directory starts with nothing in memory, so an unchanged
    // request count shows that the picture came from the files.
    ProductPictureCache fresh{client, disk.path()};
    const base::Future<QImage> fromDisk = fresh.load(red);
    ASSERT_TRUE(test::runUntilComplete(fromDisk));
    EXPECT_EQ(fromDisk.result().pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(requests, 1) << "from disk";

    const base::Future<QImage> broken = cache.load(QString::fromStdString(address("/broken.png")));
    // A failed load completes its future as well; the error appears when result() is called, which
    // throws it.
    ASSERT_TRUE(test::runUntilComplete(broken));
    EXPECT_THROW(broken.result(), std::runtime_error);
    // Refused for its scheme, with a different exception type from a picture that cannot be
    // decoded.
    const base::Future<QImage> local = cache.load(QStringLiteral("file:///etc/passwd"));
    ASSERT_TRUE(test::runUntilComplete(local));
    EXPECT_THROW(local.result(), std::invalid_argument) << "only http and https addresses are fetched";
}

}  // namespace
}  // namespace lumvale
