#pragma once
// The product picture of a gateway device: which address a view shows for a model.
#include "base/async/future.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace lumvale {

class AuthStore;
class DeviceImageRepository;
class UserController;

// Where product picture addresses come from, with the lookup's scope and the signed-in
// flag as they are now. `loggedInChanged` tells that the flag may differ.
class ProductPictureSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual base::Future<std::optional<std::string>> resolve(std::optional<std::string> model, std::string scope,
                                                             bool loggedIn) = 0;
    virtual std::string scope() const = 0;
    virtual bool loggedIn() const = 0;

signals:
    void loggedInChanged();
};

// The application's source: the repository's lookups, scoped to "https://" and the API
// host of the main region, signed in as the stored user token says; the user controller
// tells of sign-in changes. Thread rule: UI thread.
class RepositoryProductPictureSource final : public ProductPictureSource {
    Q_OBJECT

public:
    // `auth` null: storage is not open (nobody counts as signed in).
    RepositoryProductPictureSource(DeviceImageRepository& repository, UserController& users, const AuthStore* auth,
                                   QObject* parent = nullptr);

    base::Future<std::optional<std::string>> resolve(std::optional<std::string> model, std::string scope,
                                                     bool loggedIn) override;
    std::string scope() const override;
    bool loggedIn() const override;

private:
    DeviceImageRepository& _repository;
    const AuthStore* _auth;
};

struct ProductPictureSourceQml {
    Q_GADGET
    QML_FOREIGN(lumvale::ProductPictureSource)
    QML_SINGLETON
    QML_NAMED_ELEMENT(ProductPictureSource)

public:
    static ProductPictureSource* create(QQmlEngine* engine, QJSEngine*) {
        return providedQmlSingleton<ProductPictureSource>(engine);
    }
};

// The state behind `DeviceProductIcon`: on creation, and whenever the model (as text),
// the scope or the signed-in flag differs from the last lookup, it clears the address and
// asks the source again under a new generation; a result is taken only while its
// generation is the latest. No address (before a result, after a change, or when the
// source has none): the view shows the fallback picture.
// Thread rule: UI thread. Not guaranteed: a lookup still running at removal finishes
// unseen.
class ResolvedProductIcon : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // A model identifier; undefined, null or blank: none.
    Q_PROPERTY(QVariant model READ model WRITE setModel NOTIFY modelChanged)
    // The picture's address, or "" for none.
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)

public:
    using QObject::QObject;

    QVariant model() const { return _model; }
    void setModel(const QVariant& model);
    QString address() const { return _address; }
    int generation() const { return _generation; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void modelChanged();
    void addressChanged();
    void generationChanged();

private:
    struct Lookup {
        std::optional<std::string> model;
        std::string scope;
        bool loggedIn = false;
        bool operator==(const Lookup&) const = default;
    };

    void refresh();
    void _load(Lookup lookup);
    void setAddress(QString address);

    QVariant _model;
    QString _address;
    int _generation = 0;
    bool _complete = false;
    ProductPictureSource* _source = nullptr;
    std::optional<Lookup> _last;
};

}  // namespace lumvale
