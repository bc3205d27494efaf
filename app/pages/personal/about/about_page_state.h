#pragma once
// The About page's state: the version row and whether a newer build exists, the taps on
// its two cards (policy pages, the update check, the provider's site, the log exports),
// and the developer switch of the server environment hidden behind three quick taps on
// the title.
#include "app/configs/app_env_config.h"
#include "app/configs/channel_type.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/update/update_manager.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace lumvale {

class AppRouter;
class OxActionSheet;
class WebPages;

struct AboutPageServices {
    // The release a check would offer, or none (real: UpdateManager::checkUpdateStatus).
    std::function<base::Future<std::optional<HistoryVersion>>()> updateStatus;
    // Offers a newer release in the update dialog over the page on top (real:
    // UpdateManager::checkUpdateOutcome); completes once a dialog shown has closed.
    std::function<base::Future<UpdateManager::CheckOutcome>()> checkUpdate;
    // The platform's package information (real: AppEnvConfig::getPackageInfo).
    std::function<base::Future<PackageInfo>()> packageInfo;
    // The maker's web origin of the current environment ("https://host").
    std::function<std::string()> webOrigin;
    // Stores the environment's index and makes it current (real: SettingsStore::saveChannelTypeIndex).
    std::function<base::Future<void>(std::int64_t)> saveChannelTypeIndex;
    // The two exports; each tells its own outcome.
    std::function<base::Future<void>()> exportLogs;
    std::function<base::Future<void>()> exportDeviceLogs;
    WebPages& webPages;
    AppRouter& router;
    OxActionSheet& actionSheet;
    AppToastPort& toasts;
    const TranslationPort& texts;
    base::Clock& clock;
};

// Thread rule: UI thread; lives as long as its route, and nothing it started touches it
// after. Not guaranteed: the order of an update check's row and the first frame's when
// they overlap (the later one wins); a restart after an environment was stored once the
// page has gone (the environment is in force all the same).
class AboutPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // "V " and a version: the running one, or the newer one when a build is offered.
    Q_PROPERTY(QString subTitle READ subTitle NOTIFY updateRowChanged)
    Q_PROPERTY(bool isShowRed READ isShowRed NOTIFY updateRowChanged)
    // The environments offered, in order, each {name, label}.
    Q_PROPERTY(QVariantList environmentOptions READ environmentOptions CONSTANT)
    // The name of the environment with the check mark.
    Q_PROPERTY(QString selectedEnvironment READ selectedEnvironment NOTIFY selectedEnvironmentChanged)

public:
    static constexpr const char* kRegistration = "AboutLogic";
    // The window in which three taps on the title open the environment list.
    static constexpr base::Duration kEnvironmentTapWindow{1000};
    static constexpr int kEnvironmentTaps = 3;
    static constexpr std::array<ChannelType, 6> kEnvironmentOptions{ChannelType::dev,  ChannelType::test1,
                                                                     ChannelType::test, ChannelType::release,
                                                                     ChannelType::pre,  ChannelType::ustaging};
    static constexpr const char* kTermsPath = "/policies/terms-of-service?country=HK";
    static constexpr const char* kPrivacyPath = "/policies/privacy-policy?country=HK";

    // "Test2", "Dev2", "Release", "Pre", "Test1" or "UStaging".
    static QString environmentLabel(ChannelType type);

    // Reads the running version at once.
    explicit AboutPageState(AboutPageServices services);

    QString subTitle() const { return _subTitle; }
    bool isShowRed() const { return _isShowRed; }
    QVariantList environmentOptions() const;
    QString selectedEnvironment() const { return QString::fromStdString(channelTypeName(_selectedChannelType)); }

    // The view's first frame has been drawn: asks whether a newer build exists.
    Q_INVOKABLE void onFirstFrame();
    // A row of the Legal card: 0 terms of service, 1 privacy policy.
    Q_INVOKABLE void tapLegal(int index, const QString& title);
    // A row of the Information card: 0 check for update, 1 provider, 2 export logs.
    Q_INVOKABLE void tapInformation(int index, const QString& title);
    // A tap on the title.
    Q_INVOKABLE void tapTitle();
    // A row of the environment list, by the environment's name.
    Q_INVOKABLE void chooseEnvironment(const QString& name);

    // The running work, for tests: the first read of the version, the last status
    // refresh, the last update check, the last environment choice.
    const base::Future<void>& versionLoaded() const { return _versionLoaded; }
    const base::Future<void>& statusRefreshed() const { return _statusRefreshed; }
    const base::Future<void>& updateChecked() const { return _updateChecked; }
    const base::Future<void>& environmentChosen() const { return _environmentChosen; }

signals:
    void updateRowChanged();
    void selectedEnvironmentChanged();

private:
    base::Future<void> _loadCurrentAppVersion();
    base::Future<void> _refreshUpdateStatus();
    base::Future<void> _checkUpdate();
    void _showExportLogsSheet();
    void _resetEnvironmentTapSequence();
    void _showSelectionDialog();
    base::Future<void> _handleSelection(ChannelType type);
    void _setUpdateRow(QString subTitle, bool isShowRed);

    AboutPageServices _services;
    QString _subTitle;
    bool _isShowRed = false;
    std::optional<PackageInfo> _packageInfo;
    base::Timer _environmentTapTimer;
    int _environmentTapCount = 0;
    ChannelType _selectedChannelType;
    // The environment list's route while it is open.
    std::optional<int> _selectionDialog;
    base::Future<void> _versionLoaded;
    base::Future<void> _statusRefreshed;
    base::Future<void> _updateChecked;
    base::Future<void> _environmentChosen;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
