#pragma once
// The update dialog's services as the owner builds them for a page, over an update host
// fixture's API and log: the English release notes, the real update service downloading
// into a private folder with the fixtures' signature check, the given installer launcher,
// and the update manager that offers the dialog.
#include "app/provider/translation_library_port.h"
#include "app/update/update_service.h"
#include "app/update/update_util.h"
#include "tests/app/update/installer_fixtures.h"
#include "tests/app/update/update_server_fixture.h"

#include <QTemporaryDir>

#include <filesystem>
#include <string>

namespace update_test {

struct EnglishSetting : lumvale::AppLanguageSetting {
    std::string languageSetting() const override { return "en"; }
};

template <class Launcher>
class UpdateDialogServicesFixture {
protected:
    UpdateDialogServicesFixture(lumvale::TranslationLibrary& texts, lumvale::LoganHttpRecorder& httpLog,
                                lumvale::UpdateApi& api, const lumvale::RunningBuildNumber& runningBuild)
        : textPort(texts),
          service(textPort, httpLog, lumvale::UpdateDownloadFolder(std::filesystem::path(temp.path().toStdString())),
                  signatures, launcher),
          dialogManager(api, runningBuild, lumvale::UpdateDialogServices{service, textPort}) {}

    lumvale::TranslationLibraryPort textPort;
    EnglishSetting english;
    lumvale::UpdateUtil util{english, textPort};
    QTemporaryDir temp;
    lumvale::OpenSslAuthenticodeCheck signatures = fixtureSignatureCheck();
    Launcher launcher;
    lumvale::UpdateService service;
    lumvale::UpdateManager dialogManager;
};

}  // namespace update_test
