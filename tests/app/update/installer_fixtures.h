#pragma once
// The installer stand-in signed in every way the signature check must tell
// apart (made at build time with a throw-away CA, whose certificate is the only
// trust anchor of the tests), and helpers to copy and read them.
#include "app/update/installer_trust.h"
#include "app/update/openssl_authenticode_check.h"
#include "tests/support/built_programs.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace update_test {

inline std::filesystem::path installerFixture(const std::string& name) {
    return test::installerFixtures() / (name + ".exe");
}

inline QByteArray fixtureBytes(const std::string& name) {
    QFile file(QString::fromStdString(installerFixture(name).string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << installerFixture(name);
    return file.readAll();
}

// Trusts only the fixtures' test root, for the build's publisher.
inline lumvale::OpenSslAuthenticodeCheck fixtureSignatureCheck() {
    return lumvale::OpenSslAuthenticodeCheck(lumvale::updatePublisher(),
                                             (test::installerFixtures() / "test_root.pem").string());
}

}  // namespace update_test
