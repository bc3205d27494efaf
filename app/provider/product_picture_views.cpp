/*
 * Builds the picture client, the cache over it and the source that views read, then registers the
 * source and an image provider with the QML engine.
 */
#include "app/provider/product_picture_views.h"

namespace lumvale {

ProductPictureViews::ProductPictureViews(QQmlEngine& engine, LoganHttpRecorder& httpLog,
                                         DeviceImageRepository& repository, UserController& users,
                                         const AuthStore* auth, const QString& folder)
    : engine(engine),
      client(ProductPictureCache::createClient(httpLog)),
      cache(client, folder),
      source(repository, users, auth) {
    provideQmlSingleton<ProductPictureSource>(engine, source);
    engine.addImageProvider(QString::fromLatin1(ProductPictureProvider::kName), new ProductPictureProvider(cache));
}

ProductPictureViews::~ProductPictureViews() {
    // Runs before the members are destroyed, so the provider leaves the engine while the `cache`
    // it was built over still exists.
    engine.removeImageProvider(QString::fromLatin1(ProductPictureProvider::kName));
}

}  // namespace lumvale
