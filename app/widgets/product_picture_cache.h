#pragma once
// Product pictures fetched through the application's HTTP client, kept in memory and on
// disk, and handed to views by an asynchronous image provider.
#include "app/network/_dio/base/http_client.h"
#include "base/async/future.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QString>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QQmlEngine;

namespace lumvale {

class LoganHttpRecorder;

// Gives the decoded picture at an http or https address: from memory, else from the disk
// folder, else fetched (one fetch per address at a time) and, once it decodes, kept in
// both. A picture that cannot be fetched or decoded fails the load, is not kept, and is
// logged once per fetch.
// Thread rule: UI thread. Not guaranteed: the disk copy is not refreshed while it
// decodes; another process writing the folder at the same time may leave a copy that
// is then fetched again.
class ProductPictureCache : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kMemoryEntries = 64;
    // Product pictures are small: a larger reply is refused.
    static constexpr std::int64_t kMaxPictureBytes = 8 * 1024 * 1024;
    static constexpr base::Duration kConnectTimeout{15000};
    static constexpr base::Duration kReceiveTimeout{15000};

    // `folder`: where the disk copies go (made when missing).
    ProductPictureCache(const HttpClient& client, QString folder, QObject* parent = nullptr);

    // The picture client: the HTTP log's interceptor and the default connection (with
    // the proxy rule), with the limits above.
    static HttpClient createClient(LoganHttpRecorder& httpLog);

    base::Future<QImage> load(const QString& address);

private:
    base::Future<QImage> fetch(QString address);
    QString diskPath(const QString& address) const;
    void remember(const QString& address, const QImage& image);

    const HttpClient& _client;
    QDir _folder;
    // In insertion order, the oldest goes first.
    std::vector<std::pair<QString, QImage>> _memory;
    std::unordered_map<std::string, base::Future<QImage>> _inFlight;
};

// "image://productpicture/<address, percent-encoded>": the picture through the cache.
// Requests arrive on the engine's loader thread; each answer is made on the UI thread.
// A picture that cannot be had (or no cache: it went first) is answered empty, never
// with an error. Thread rule: as above.
class ProductPictureProvider : public QQuickAsyncImageProvider {
public:
    static constexpr char kName[] = "productpicture";

    explicit ProductPictureProvider(ProductPictureCache& cache) : _cache(&cache) {}
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    QPointer<ProductPictureCache> _cache;
};

}  // namespace lumvale
