#pragma once
// A deployment on this machine - the local stand-ins of the control plane and its
// neighbours - that a development build may use instead of the one it was configured
// with. Only builds configured with LUMVALE_LOCAL_DEPLOYMENT=ON look for it (the file
// named by the environment variable of the same name); a release build never does, so a
// shipped client cannot be pointed at another server or made to trust another authority.
//
// The file is JSON:
//   {"apiHost": "localhost:40123",                         every region's API host
//    "trustedCertificateFiles": ["/run/ca.pem", ...],      PEM authorities to trust too
//    "controlPlanePublicKeyFile": "/run/key.pem",          optional, PEM public key
//    "updateOrigin": "https://localhost:40124",            optional
//    "publicAddressHosts": ["localhost:1", "...", "..."],  optional, three in probing order
//    "signInOrigin": "https://localhost:40125"}            optional, both providers' origin
// A member left out keeps the build's value.
//
// Thread rule: the main thread, at start-up, before any request is made.
#include "app/configs/deployment_settings.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <optional>

namespace lumvale {

struct LocalDeployment {
    DeploymentSettings settings;
    QList<QSslCertificate> trustedCertificates;
};

// The deployment file this build and environment name, or none.
std::optional<QString> localDeploymentFile();

// The deployment that the file at `path` describes on top of `base`. Throws
// std::runtime_error naming the file and what is wrong with it.
LocalDeployment readLocalDeployment(const QString& path, DeploymentSettings base);

// Puts the deployment's settings in effect and adds its authorities to the ones every
// TLS connection trusts (the system's stay).
void installLocalDeployment(LocalDeployment deployment);

}  // namespace lumvale
