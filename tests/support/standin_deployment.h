#pragma once
// Every region of the client pointed at a control-plane stand-in on this machine, with
// the stand-in's signing key, for one test; the settings before come back afterwards.
#include "app/configs/deployment_settings.h"
#include "standins/control_plane/control_plane_standin.h"

#include <memory>
#include <string>

namespace test {

// The signing key the stand-ins of the end-to-end tests sign with.
inline std::shared_ptr<const SignatureKeyPair> standinSignatureKey() {
    static const auto key = std::make_shared<const SignatureKeyPair>();
    return key;
}

class StandinDeployment {
public:
    explicit StandinDeployment(quint16 port) {
        lumvale::DeploymentSettings settings = lumvale::DeploymentSettings::current();
        for (lumvale::ApiRegionSettings& region : settings.regions) region.host = "localhost:" + std::to_string(port);
        settings.controlPlanePublicKeyPem = standinSignatureKey()->publicKeyPem().toStdString();
        _previous = lumvale::DeploymentSettings::install(std::move(settings));
    }
    ~StandinDeployment() { lumvale::DeploymentSettings::install(std::move(_previous)); }
    StandinDeployment(const StandinDeployment&) = delete;
    StandinDeployment& operator=(const StandinDeployment&) = delete;

private:
    lumvale::DeploymentSettings _previous;
};

}  // namespace test
