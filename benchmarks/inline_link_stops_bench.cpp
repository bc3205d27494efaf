// Finding the Tab stops of the links in the sign-up terms notice's body, against laying
// that same text out once: the stops are found again on every change of the text's size
// (each step of a window's resize), so they must cost no more than the layout itself.
// The body is shown as the alert dialog shows it, in English, offscreen.
#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/common/qml_engine.h"
#include "app/pages/login/sign_up/sign_up_agree_terms_dialog.h"
#include "app/provider/translation_library_port.h"
#include "app/theme/app_font.h"
#include "benchmarks/bench_support.h"

#include <benchmark/benchmark.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>
#include <stdexcept>

using namespace lumvale;

namespace {

// The notice's body text with its stops, as the alert dialog's body lays it out.
class TermsNoticeBody {
public:
    // The alert dialog's body: its 300-pixel panel less 16 on each side.
    static constexpr qreal kWidth = 268;

    TermsNoticeBody() {
        QGuiApplication::setFont(appFont());
        prepareQmlEngine(_engine);
        _language.setLanguage(u"en");
        QQmlComponent component(&_engine);
        component.setData(R"(
            import QtQuick
            import Lumvale
            Text {
                width: 268
                textFormat: Text.RichText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 15
                lineHeightMode: Text.FixedHeight
                lineHeight: 22.5
                InlineLinkStops { objectName: "stops" }
            })",
                          QUrl(QStringLiteral("qrc:/bench/TermsNoticeBody.qml")));
        _text.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!_text) throw std::runtime_error(component.errorString().toStdString());
        _text->setProperty("text", SignUpAgreeTermsDialog::body(_texts));
        _stops = _text->findChild<QQuickItem*>(QStringLiteral("stops"));
        if (!_stops || places().size() != 2) throw std::runtime_error("the notice's two links have no stops");
    }

    // Finds the links' places and the stops over them, as on each change of the text.
    void findStops() { QMetaObject::invokeMethod(_stops, "measure"); }
    // Lays the text out anew, as a change of its width does: half a pixel narrower or
    // back, which wraps it the same.
    void layOut() {
        _narrower = !_narrower;
        _text->setWidth(kWidth - (_narrower ? 0.5 : 0));
    }

    QVariantList places() {
        findStops();
        return _stops->findChild<QObject*>(QStringLiteral("linkPlaces"))->property("places").toList();
    }

private:
    QCoreApplication& _application = bench::application();  // before the engine
    QQmlEngine _engine;
    CurrentLanguage _language;
    TranslationLibrary _library{_language};
    TranslationLibraryPort _texts{_library};
    std::unique_ptr<QQuickItem> _text;
    QQuickItem* _stops = nullptr;
    bool _narrower = false;
};

// Made once and kept to the process's end, as the application object is.
TermsNoticeBody& termsNotice() {
    static auto* body = new TermsNoticeBody;
    return *body;
}

void BM_LinkStopsOfTheTermsNotice(benchmark::State& state) {
    TermsNoticeBody& body = termsNotice();
    for (auto _ : state) body.findStops();
}
BENCHMARK(BM_LinkStopsOfTheTermsNotice);

void BM_LayoutOfTheTermsNotice(benchmark::State& state) {
    TermsNoticeBody& body = termsNotice();
    for (auto _ : state) body.layOut();
}
BENCHMARK(BM_LayoutOfTheTermsNotice);

}  // namespace
