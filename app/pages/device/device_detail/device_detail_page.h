#pragma once
// The device detail screen's page object: what its view shows, read from the controller
// and shaped for QML (the pending codes as a list model, the expired notices, the
// clients, the basic-info rows), and the view's taps, each a controller operation or one
// of the page steps with their dialogs. The view attaches one through
// DeviceDetailPageBinding and it goes with the view.
#include "app/pages/device/device_detail/device_detail_dialogs.h"
#include "app/pages/device/device_detail/device_detail_logic.h"
#include "app/pages/device/device_detail/device_detail_page_steps.h"
#include "ox_uikit/qml_singleton.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumvale {

// What the page uses of the application.
struct DeviceDetailPageServices {
    AppNavigator& navigator;
    OxAlertDialog& alerts;
    const TranslationPort& texts;
    // Closes the hub's overlays before the device screens return to it.
    std::function<void()> closeHubOverlaysBeforeReturn;
    // Replaces the whole route stack with "/homePage".
    std::function<void()> replaceWithHome;
};

// The pending codes as the view lists them, one row per code. A row keeps its place, and
// so its delegate with its countdown, while its code stays listed: the code is the row's
// identity, the key the scroll to a new code looks for.
// Thread rule: UI thread. Not guaranteed: two entries with one code show as one row.
class DeviceAccessCodeListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the device detail page")

public:
    enum Role { codeRole = Qt::UserRole + 1, formattedCodeRole, clientNameRole, hasServerNameRole, expiresAtMsRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Moves the rows to `codes`: gone codes removed, new ones inserted, the rest moved and updated.
    void apply(const std::vector<DeviceAccessCodeModel>& codes);
    // The row of `code`, or -1.
    Q_INVOKABLE int rowOf(const QString& code) const;

private:
    std::vector<DeviceAccessCodeModel> _rows;
};

// Thread rule: UI thread. The controller belongs to the page's route; when it goes
// first, the page does nothing more. Dialog answers are applied only while the view is
// there. Not guaranteed: a dialog still open when the view goes completes, and its
// answer is dropped.
class DeviceDetailPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by DeviceDetailPageBinding for the detail view")
    // Only the loading panel: loading with no device known.
    Q_PROPERTY(bool showLoadingPanel READ showLoadingPanel NOTIFY loadingChanged)
    // {title, description, actionText}, or null.
    Q_PROPERTY(QVariant feedback READ feedback NOTIFY feedbackChanged)
    Q_PROPERTY(bool isRequesting READ isRequesting NOTIFY isRequestingChanged)
    Q_PROPERTY(int reconnectRefreshCount READ reconnectRefreshCount NOTIFY reconnectRefreshCountChanged)
    Q_PROPERTY(bool isGeneratingAccessCode READ isGeneratingAccessCode NOTIFY isGeneratingAccessCodeChanged)
    Q_PROPERTY(bool isClearingExpiredAccessCodes READ isClearingExpiredAccessCodes NOTIFY
                   isClearingExpiredAccessCodesChanged)
    Q_PROPERTY(bool showExpiredAccessCodes READ showExpiredAccessCodes NOTIFY showExpiredAccessCodesChanged)
    Q_PROPERTY(bool showInfo READ showInfo NOTIFY showInfoChanged)
    Q_PROPERTY(lumvale::DeviceAccessCodeListModel* accessCodes READ accessCodes CONSTANT)
    // Each notice as {key, text}: the chip's element key and what it reads.
    Q_PROPERTY(QVariantList expiredNotices READ expiredNotices NOTIFY expiredNoticesChanged)
    // Each client as {id, name, connected, timeLabel, timeValue}.
    Q_PROPERTY(QVariantList clients READ clients NOTIFY clientsChanged)
    // {name, deviceId, mac, version}.
    Q_PROPERTY(QVariantMap basicInfo READ basicInfo NOTIFY deviceInfoChanged)

public:
    DeviceDetailPage(DeviceDetailPageServices services, DeviceDetailLogic& logic, QQuickItem* view);
    ~DeviceDetailPage() override;

    bool showLoadingPanel() const;
    QVariant feedback() const;
    bool isRequesting() const { return _logic && _logic->isRequesting(); }
    int reconnectRefreshCount() const { return _logic ? _logic->reconnectRefreshCount() : 0; }
    bool isGeneratingAccessCode() const { return _logic && _logic->isGeneratingAccessCode(); }
    bool isClearingExpiredAccessCodes() const { return _logic && _logic->isClearingExpiredAccessCodes(); }
    bool showExpiredAccessCodes() const { return _logic && _logic->showExpiredAccessCodes(); }
    bool showInfo() const { return _logic && _logic->showInfo(); }
    DeviceAccessCodeListModel* accessCodes() { return &_accessCodes; }
    QVariantList expiredNotices() const;
    QVariantList clients() const;
    QVariantMap basicInfo() const;
    DeviceDetailPageSteps* steps() const { return _steps.get(); }

    // The view's taps; each is detached (an error reaches the crash reporter) and does
    // nothing once the controller has gone.
    Q_INVOKABLE void addClient();
    Q_INVOKABLE void renameAccessCode(const QString& code);
    Q_INVOKABLE void confirmRemoveAccessCode(const QString& code);
    Q_INVOKABLE void copyAccessCode(const QString& code);
    Q_INVOKABLE void showAccessCodeQr(const QString& code);
    Q_INVOKABLE void shareAccessCode(const QString& code);
    // An entry's countdown reached zero.
    Q_INVOKABLE void expireAccessCode(const QString& code);
    Q_INVOKABLE void toggleExpiredAccessCodes();
    // The expired codes' notice, whose button reads "OK" in every language.
    Q_INVOKABLE void showExpiredAccessCodesInfo();
    Q_INVOKABLE void clearExpiredAccessCodes();
    Q_INVOKABLE void editClientName(const QString& id);
    Q_INVOKABLE void deleteClient(const QString& id);
    Q_INVOKABLE void toggleShowInfo();
    Q_INVOKABLE void editName();
    Q_INVOKABLE void unbind();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void back();
    Q_INVOKABLE void backToConnect();

signals:
    void loadingChanged();
    void feedbackChanged();
    void isRequestingChanged();
    void reconnectRefreshCountChanged();
    void isGeneratingAccessCodeChanged();
    void isClearingExpiredAccessCodesChanged();
    void showExpiredAccessCodesChanged();
    void showInfoChanged();
    void expiredNoticesChanged();
    void clientsChanged();
    void deviceInfoChanged();

private:
    void follow();
    bool isTopRoute() const;
    bool scrollIntoView(const std::string& code) const;
    // The listed client with this id, or none.
    std::optional<ClientModel> clientOf(const QString& id) const;
    void spawnIfOpen(const std::function<base::Future<void>()>& work);

    DeviceDetailPageServices _services;
    QPointer<DeviceDetailLogic> _logic;
    QPointer<QQuickItem> _view;
    NavigatorDeviceDetailDialogs _dialogs;
    DeviceAccessCodeListModel _accessCodes;
    std::unique_ptr<DeviceDetailPageSteps> _steps;
};

// The detail route's binding for its view: the application's owner builds one and gives
// it to the views as the `DeviceDetailPageBinding` singleton.
// Thread rule: UI thread. The services outlive every view attached.
class DeviceDetailPageBinding : public QObject {
    Q_OBJECT

public:
    explicit DeviceDetailPageBinding(DeviceDetailPageServices services, QObject* parent = nullptr)
        : QObject(parent), _services(std::move(services)) {}

    // The page object of `view` over `controller` (the route's DeviceDetailLogic); it
    // belongs to the view. Null, with a warning, when either is missing.
    Q_INVOKABLE lumvale::DeviceDetailPage* attach(QQuickItem* view, QObject* controller);

private:
    DeviceDetailPageServices _services;
};

struct DeviceDetailPageBindingQml {
    Q_GADGET
    QML_FOREIGN(lumvale::DeviceDetailPageBinding)
    QML_SINGLETON
    QML_NAMED_ELEMENT(DeviceDetailPageBinding)

public:
    static DeviceDetailPageBinding* create(QQmlEngine* engine, QJSEngine*) {
        return providedQmlSingleton<DeviceDetailPageBinding>(engine);
    }
};

}  // namespace lumvale
