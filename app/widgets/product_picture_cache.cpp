/*
 * Looks for a decoded picture in memory, then on disk, then over the network, and feeds the result
 * to QML image requests. A fetch stores the bytes as received on disk and the decoded image in
 * memory. An image request creates its response object on the calling thread and moves it to the
 * application's thread, where loading, scaling and the finished signal take place. Scaling touches
 * only the response's image, so the cache keeps pictures at full size.
 */
#include "app/widgets/product_picture_cache.h"

#include "app/network/_dio/logan/logan_interceptor.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/utils/text_util.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace lumvale {

namespace {

constexpr const char* kLogTag = "Device";

QImage decode(const QByteArray& bytes) { return QImage::fromData(bytes); }

}  // namespace

ProductPictureCache::ProductPictureCache(const HttpClient& client, QString folder, QObject* parent)
    : QObject(parent), _client(client), _folder(std::move(folder)) {
    // Creates the folder itself along with missing parents; an existing folder is left as it is.
    _folder.mkpath(QStringLiteral("."));
}

HttpClient ProductPictureCache::createClient(LoganHttpRecorder& httpLog) {
    HttpBaseOptions options;
    options.timeouts.connect = kConnectTimeout;
    options.timeouts.receive = kReceiveTimeout;
    options.maxReplyBytes = kMaxPictureBytes;
    HttpClient client(std::move(options));
    LoganInterceptor::addTo(client, httpLog);
    return client;
}

QString ProductPictureCache::diskPath(const QString& address) const {
    // An address holds slashes and query characters that do not suit a file name; its hash does,
    // and the same address leads to the same file after a restart.
    const std::string hash = text_util::sha256Hex(address.toStdString());
    return _folder.filePath(QString::fromStdString(hash) + QStringLiteral(".picture"));
}

void ProductPictureCache::remember(const QString& address, const QImage& image) {
    const auto known = std::find_if(_memory.begin(), _memory.end(), [&](const auto& entry) { return entry.first == address; });
    // A known address gets its new image in place and keeps its position. Neither this nor a hit
    // in load makes an entry younger, so eviction follows first insertion, not last use.
    if (known != _memory.end()) {
        known->second = image;
        return;
    }
    // Room is made before adding: with 64 entries held, the first is dropped and the new one
    // becomes the 64th.
    if (_memory.size() >= kMemoryEntries) _memory.erase(_memory.begin());
    _memory.emplace_back(address, image);
}

base::Future<QImage> ProductPictureCache::load(const QString& address) {
    for (const auto& [known, image] : _memory) {
        if (known == address) return base::Future<QImage>::value(image);
    }
    QFile copy(diskPath(address));
    // Reading and decoding happen within this call, so a disk hit returns a completed future but
    // occupies the calling thread meanwhile.
    if (copy.open(QIODevice::ReadOnly)) {
        const QImage image = decode(copy.readAll());
        if (!image.isNull()) {
            remember(address, image);
            return base::Future<QImage>::value(image);
        }
        // A copy that does not decode is deleted, so later loads do not try it again and the fetch
        // can write a new one.
        copy.remove();
    }
    const std::string key = address.toStdString();
    // Callers that come while a fetch runs share its future, and with it the same image or the
    // same error.
    if (const auto running = _inFlight.find(key); running != _inFlight.end()) return running->second;
    base::Future<QImage> fetched = fetch(address);
    _inFlight.emplace(key, fetched);
    return fetched;
}

// The address is taken by value because the coroutine still needs it after the await, when the
// caller's string may be gone.
base::Future<QImage> ProductPictureCache::fetch(QString address) {
    // The cache can be destroyed while the reply is awaited, so after that point its members are
    // used only if this pointer is still set.
    const QPointer<ProductPictureCache> alive(this);
    const std::string key = address.toStdString();
    std::exception_ptr failure;
    QImage image;
    try {
        const QUrl url(address);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            throw std::invalid_argument("a product picture's address must be http or https");
        }
        const base::Future<HttpResponse> reply = _client.request(key);
        const HttpResponse response = co_await reply;
        const QByteArray bytes = QByteArray::fromStdString(response.body);
        image = decode(bytes);
        // Decoding is checked before anything is stored, so an HTML page sent in place of a
        // picture reaches neither disk nor memory.
        if (image.isNull()) throw std::runtime_error("the product picture does not decode");
        if (alive) {
            // QSaveFile replaces the target only on commit, so an incomplete write leaves no
            // partial copy. A disk failure does not fail the load, as the decoded image is already
            // at hand.
            QSaveFile file(diskPath(address));
            if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        _inFlight.erase(key);
        if (!failure) remember(address, image);
    }
    if (failure) {
        // Once per failed fetch, however many views wait for it; the views stay quiet.
        const std::string reason = LoganErrorSummary::describe(failure);
        // Only the first line of the reason is logged; without a line break, find gives npos and
        // substr keeps the whole text.
        Logan::error("ProductPicture: " + key + " did not load, the default picture shows: " +
                         reason.substr(0, reason.find('\n')),
                     std::string(kLogTag), true);
        std::rethrow_exception(failure);
    }
    co_return image;
}

namespace {

// Lives on the UI thread from its first moment on: the loader thread only starts it
// (queued) and, after `finished`, reads the result; it deletes it with deleteLater,
// which then runs on the UI thread too.
class ProductPictureResponse final : public QQuickImageResponse {
    Q_OBJECT

public:
    ProductPictureResponse(QPointer<ProductPictureCache> cache, QString address, QSize requestedSize)
        : _cache(std::move(cache)), _address(std::move(address)), _requestedSize(requestedSize) {}

    // No picture, and no error either: a failed image prints a QML warning on the terminal,
    // while the cache has logged the failure once already. The view reads an empty picture
    // as none and keeps its default one.
    QQuickTextureFactory* textureFactory() const override {
        return _image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(_image);
    }

    Q_INVOKABLE void start() {
        if (!_cache) {
            // The engine waits for this signal before it asks for the texture, so it is needed
            // even when there is nothing to load.
            emit finished();
            return;
        }
        // The load may complete after the response was deleted, so the callback holds a guarded
        // pointer instead of `this`.
        const QPointer<ProductPictureResponse> self(this);
        _cache->load(_address).onComplete([self](const base::Future<QImage>& loaded) {
            if (!self) return;
            try {
                QImage image = loaded.result();
                // A size with a missing side, such as 200x0, counts as empty and leaves the
                // picture unscaled. Otherwise it is fitted inside the request: 800x400 asked for
                // at 200x200 becomes 200x100.
                if (self->_requestedSize.isValid() && !self->_requestedSize.isEmpty()) {
                    image = image.scaled(self->_requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                }
                self->_image = std::move(image);
            } catch (const std::exception&) {
                // Logged by the cache; the response ends empty.
            }
            emit self->finished();
        });
    }

private:
    QPointer<ProductPictureCache> _cache;
    QString _address;
    QSize _requestedSize;
    QImage _image;
};

}  // namespace

QQuickImageResponse* ProductPictureProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
    auto* response = new ProductPictureResponse(_cache, QUrl::fromPercentEncoding(id.toUtf8()), requestedSize);
    // Must happen on the thread that created the response, and works only because the response has
    // no parent.
    response->moveToThread(QCoreApplication::instance()->thread());
    // The method is found by name, so start has to stay Q_INVOKABLE; the queued call runs it in
    // the application thread's event loop.
    QMetaObject::invokeMethod(response, "start", Qt::QueuedConnection);
    return response;
}

}  // namespace lumvale

#include "product_picture_cache.moc"
