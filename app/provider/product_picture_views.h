#pragma once
// The product pictures' objects for the views, built once the application's objects are.
#include "app/network/_dio/base/http_client.h"
#include "app/widgets/device_product_icon.h"
#include "app/widgets/product_picture_cache.h"

#include <QQmlEngine>
#include <QString>

namespace lumvale {

class AuthStore;
class DeviceImageRepository;
class LoganHttpRecorder;
class UserController;

// Gives `engine` the picture source (as the `ProductPictureSource` singleton) and the
// "productpicture" image provider, and takes the provider back at the end; the engine
// must outlive it. Thread rule: UI thread.
struct ProductPictureViews {
    ProductPictureViews(QQmlEngine& engine, LoganHttpRecorder& httpLog, DeviceImageRepository& repository,
                        UserController& users, const AuthStore* auth, const QString& folder);
    ~ProductPictureViews();
    ProductPictureViews(const ProductPictureViews&) = delete;
    ProductPictureViews& operator=(const ProductPictureViews&) = delete;

    QQmlEngine& engine;
    HttpClient client;
    ProductPictureCache cache;
    RepositoryProductPictureSource source;
};

}  // namespace lumvale
