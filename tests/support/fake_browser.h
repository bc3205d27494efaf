#pragma once
// The default browser for sign-in tests: the URL launcher the application is given.
// An opened address is loaded over real HTTP(S) on later turns of the event loop;
// redirects are followed and a page that posts a form by itself (a provider's form
// post) is submitted, as a browser would, until a page stays. It trusts the
// process's test authority. Tests may also load addresses themselves, as another
// tab or another site would.
#include "engine/plugins/url_launcher_plugin.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

class FakeBrowser final : public engine::UrlLauncherPlugin {
public:
    // Where a navigation ended: the last address, its status and its page; status 0
    // when the connection failed.
    struct Page {
        std::string url;
        int status = 0;
        QByteArray body;
    };

    static constexpr int kMaxHops = 10;

    FakeBrowser() { _network.setProxy(QNetworkProxy::NoProxy); }
    // Loads still under way end here, without calling back into a browser being destroyed.
    ~FakeBrowser() override {
        for (QNetworkReply* reply : _network.findChildren<QNetworkReply*>()) {
            reply->disconnect();
            reply->abort();
        }
    }

    // What `launchUrl` answers.
    bool opens = true;
    // Whether an opened address is loaded (false: the user never acts in the browser).
    bool loads = true;

    bool launchUrl(const std::string& url) override {
        opened.push_back(url);
        if (opens && loads) navigate(QUrl(QString::fromStdString(url)));
        return opens;
    }

    // Loads `url` like a typed address; `done` gets the page where it stayed.
    void navigate(const QUrl& url, std::function<void(const Page&)> done = {}) {
        ++_running;
        load(url, "GET", {}, 0, [this, done = std::move(done)](const Page& page) {
            pages.push_back(page);
            --_running;
            if (done) done(page);
        });
    }

    bool idle() const { return _running == 0; }

    std::vector<std::string> opened;
    // Every request made, "GET <url>" or "POST <url>", in order.
    std::vector<std::string> requests;
    std::vector<Page> pages;

private:
    void load(const QUrl& url, const QByteArray& method, const QByteArray& form, int hops,
              std::function<void(const Page&)> done) {
        requests.push_back(method.toStdString() + " " + url.toString(QUrl::FullyEncoded).toStdString());
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply;
        if (method == "POST") {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
            reply = _network.post(request, form);
        } else {
            reply = _network.get(request);
        }
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url, hops, done = std::move(done)] {
            reply->deleteLater();
            Page page{url.toString(QUrl::FullyEncoded).toStdString(),
                      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
            const QByteArray location = reply->rawHeader("Location");
            if (hops < kMaxHops && page.status >= 300 && page.status < 400 && !location.isEmpty()) {
                load(url.resolved(QUrl::fromEncoded(location)), "GET", {}, hops + 1, done);
                return;
            }
            if (hops < kMaxHops && page.status == 200) {
                if (auto post = selfPostingForm(page.body)) {
                    load(url.resolved(post->first), "POST", post->second, hops + 1, done);
                    return;
                }
            }
            done(page);
        });
    }

    static QString attribute(const QString& tag, const char* name) {
        const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral("=\"([^\"]*)\""));
        QString value = pattern.match(tag).captured(1);
        value.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        return value;
    }

    // A page whose script submits its one post form: the form's action and its fields.
    static std::optional<std::pair<QUrl, QByteArray>> selfPostingForm(const QByteArray& body) {
        const QString html = QString::fromUtf8(body);
        if (!html.contains(QStringLiteral("document.forms[0].submit()"))) return std::nullopt;
        const QRegularExpressionMatch form =
            QRegularExpression(QStringLiteral("<form method=\"post\"[^>]*>")).match(html);
        if (!form.hasMatch()) return std::nullopt;
        QUrlQuery fields;
        auto inputs = QRegularExpression(QStringLiteral("<input [^>]*>")).globalMatch(html);
        while (inputs.hasNext()) {
            const QString input = inputs.next().captured(0);
            fields.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(attribute(input, "name"))),
                                QString::fromLatin1(QUrl::toPercentEncoding(attribute(input, "value"))));
        }
        return std::make_pair(QUrl(attribute(form.captured(0), "action")),
                              fields.toString(QUrl::FullyEncoded).toUtf8());
    }

    QNetworkAccessManager _network;
    int _running = 0;
};

}  // namespace test
