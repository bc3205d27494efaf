// A stand-in application for the host's tests. It records, one line each, in
// the file named by LUMVALE_TEST_APP_RECORD:
//   arg <text>                         every entry-point argument, in order
//   entry shown=<0|1>                  whether the window was visible at entry
//   frame                              the window's first frame
//   shown <x>,<y>,<w>,<h> <title>      the window became visible (logical geometry)
//   storage <path> | storage-error <code> <message>
//   lan <count> | lan-error <code> <message>
//   case <MissingPluginException|other>  a method name in the wrong letter case
//   plugin SecureStoragePlugin <0|1>   whether the host's plug-in is reachable
// and, with LUMVALE_TEST_APP_CLOSE set, closes the window once all are in.
#include "engine/app_context.h"
#include "engine/method_channel.h"
#include "engine/plugins/secure_storage_plugin.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace {

class Recorder {
public:
    Recorder() : _file(qEnvironmentVariable("LUMVALE_TEST_APP_RECORD")) {
        if (!_file.fileName().isEmpty()) _file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    void line(const QString& text) {
        if (!_file.isOpen()) return;
        _file.write(text.toUtf8() + '\n');
        _file.flush();
    }

private:
    QFile _file;
};

bool shown(const QWindow& window) { return window.isVisible() && window.opacity() >= 1.0; }

class TestApp {
public:
    explicit TestApp(engine::AppContext& context)
        : _window(*context.view().window()),
          _lan(context.messenger(), "com.ostrane.lumvale/lan_bypass"),
          _storage(context.messenger(), "com.lumvale.storage/lifecycle") {}

    void start(int argc, const char* const* argv, engine::AppContext& context) {
        for (int i = 0; i < argc; ++i) _record.line(QStringLiteral("arg ") + QString::fromUtf8(argv[i]));
        _record.line(QStringLiteral("entry shown=%1").arg(shown(_window) ? 1 : 0));
        // An object of the host, seen through its interface from this library.
        _record.line(QStringLiteral("plugin SecureStoragePlugin %1")
                         .arg(context.plugin<engine::SecureStoragePlugin>() != nullptr ? 1 : 0));

        // Watch frames before giving the view content: the host shows the
        // window on the first frame, and its reaction must come after ours.
        QObject::connect(
            &_window, &QQuickWindow::frameSwapped, &_receiver, [this] { once(_frameSeen, QStringLiteral("frame")); },
            Qt::QueuedConnection);
        QObject::connect(&_window, &QWindow::opacityChanged, &_receiver, [this] { recordShown(); });
        QObject::connect(&_window, &QWindow::visibleChanged, &_receiver, [this] { recordShown(); });
        new QQuickItem(&context.view());

        record(_storage.invokeMethod("installationPath"), QStringLiteral("storage"),
               [](const engine::EncodableValue& value) { return QString::fromStdString(*value.getIf<std::string>()); });
        record(_lan.invokeMethod("getCurrentLanAddresses"), QStringLiteral("lan"),
               [](const engine::EncodableValue& value) {
                   return QString::number(value.getIf<engine::EncodableList>()->size());
               });
        recordCase(_lan.invokeMethod("getcurrentlanaddresses"));
    }

private:
    void once(bool& seen, const QString& text) {
        if (seen) return;
        seen = true;
        _record.line(text);
        closeWhenDone();
    }

    void recordShown() {
        if (!shown(_window)) return;
        const QRect g = _window.geometry();
        once(_shownSeen,
             QStringLiteral("shown %1,%2,%3,%4 %5").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(_window.title()));
    }

    template <class Describe>
    base::Future<void> record(base::Future<engine::EncodableValue> reply, QString name, Describe describe) {
        try {
            const engine::EncodableValue value = co_await reply;
            _record.line(name + ' ' + describe(value));
        } catch (const engine::PlatformException& e) {
            _record.line(name + QStringLiteral("-error ") + QString::fromStdString(e.code()) + ' ' +
                         QString::fromStdString(e.message().value_or("")));
        }
        ++_answers;
        closeWhenDone();
    }

    base::Future<void> recordCase(base::Future<engine::EncodableValue> reply) {
        try {
            co_await reply;
            _record.line(QStringLiteral("case answered"));
        } catch (const engine::MissingPluginException&) {
            _record.line(QStringLiteral("case MissingPluginException"));
        } catch (const std::exception&) {
            _record.line(QStringLiteral("case other"));
        }
        ++_answers;
        closeWhenDone();
    }

    void closeWhenDone() {
        if (!_frameSeen || !_shownSeen || _answers < 3 || !qEnvironmentVariableIsSet("LUMVALE_TEST_APP_CLOSE")) return;
        QTimer::singleShot(0, &_window, [window = &_window] { window->close(); });
    }

    Recorder _record;
    QQuickWindow& _window;
    engine::MethodChannel _lan;
    engine::MethodChannel _storage;
    QObject _receiver;
    bool _frameSeen = false;
    bool _shownSeen = false;
    int _answers = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void lumvale_app_main(engine::AppContext* context, int argc,
                                                                        const char* const* argv) {
    // Lives as long as the process, like an application.
    static std::unique_ptr<TestApp> app;
    app = std::make_unique<TestApp>(*context);
    app->start(argc, argv, *context);
}

static_assert(std::is_same_v<decltype(&lumvale_app_main), engine::AppEntryPoint>);
