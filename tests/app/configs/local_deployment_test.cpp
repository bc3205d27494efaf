// The local deployment file: what it replaces, what it keeps, and every way it can be
// unusable, each named in the error so a developer sees what to mend.
#include "app/configs/local_deployment.h"

#include "standins/control_plane/test_pki.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace lumvale;

namespace {

// GoogleTest builds a new fixture for each test, so each has its own empty folder and no file is
// left over from another test.
class LocalDeploymentTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        // Truncating lets a test write the same name repeatedly, each time replacing the whole
        // content. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value. The file is closed when it leaves the scope, so the bytes are on disk
        // before a caller reads the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // The file with the given members, every path member made absolute.
    QString deploymentWith(const std::string& members) {
        // The members are raw JSON text put between braces, so a caller supplies its own quotes
        // and commas. Each call overwrites the same deployment.json.
        return write("deployment.json", QByteArray::fromStdString("{" + members + "}"));
    }
    std::string ca() { return write("ca.pem", sharedTestAuthority().certificatePem()).toStdString(); }
    std::string key() {
        // The body is a short fragment between the PEM marker lines, so the test that reads it
        // back compares just the opening marker.
        return write("key.pem", "-----BEGIN PUBLIC KEY-----\nMFwwDQYJ\n-----END PUBLIC KEY-----\n").toStdString();
    }

    // The error that reading `path` ends with, or "" when it reads.
    static std::string errorOf(const QString& path) {
        // An accepted file gives an empty string, in which no expected message can be found, so a
        // case that wrongly reads fails its test. Exceptions of other types pass through and fail
        // the test by themselves.
        try {
            readLocalDeployment(path, DeploymentSettings::fromBuild());
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    // Must stay above the folder, which is initialised from its path. Its destructor removes the
    // directory with the files written there.
    QTemporaryDir temporary;
    QDir folder{temporary.path()};
};

TEST_F(LocalDeploymentTest, AFullFileReplacesWhatItNamesAndTrustsItsAuthorities) {
    const QString path = deploymentWith(R"("apiHost": "localhost:40123", "trustedCertificateFiles": [")" + ca() +
                                        R"("], "controlPlanePublicKeyFile": ")" + key() +
                                        R"(", "updateOrigin": "https://localhost:40124", )"
                                        R"("publicAddressHosts": ["localhost:1", "localhost:2", "127.0.0.1:3"], )"
                                        R"("signInOrigin": "https://localhost:40125")");
    const DeploymentSettings build = DeploymentSettings::fromBuild();
    const LocalDeployment deployment = readLocalDeployment(path, build);

    // The file has one apiHost, and it must replace the host of all regions, not just the one in
    // use.
    for (const ApiRegionSettings& region : deployment.settings.regions) {
        EXPECT_EQ(region.host, "localhost:40123");
        EXPECT_EQ(region.fallbackIp, "");  // never the real deployment's address
    }
    // Asserted, because the next line reads the first element.
    ASSERT_EQ(deployment.trustedCertificates.size(), 1);
    EXPECT_EQ(deployment.trustedCertificates[0], sharedTestAuthority().certificate());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(deployment.settings.controlPlanePublicKeyPem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    EXPECT_EQ(deployment.settings.updateOrigin, "https://localhost:40124");
    // The third entry is checked because it differs in form from the other two, which shows that
    // the order of the list is kept.
    EXPECT_EQ(deployment.settings.publicAddressHosts[2], "127.0.0.1:3");
    // The single signInOrigin of the file sets both sign-in origins.
    EXPECT_EQ(deployment.settings.signIn.googleAuthOrigin, "https://localhost:40125");
    EXPECT_EQ(deployment.settings.signIn.appleAuthOrigin, "https://localhost:40125");
    // What the file does not name stays the build's.
    EXPECT_EQ(deployment.settings.releaseWebOrigin, build.releaseWebOrigin);
    EXPECT_EQ(deployment.settings.signIn.googleDesktopClientIdRelease, build.signIn.googleDesktopClientIdRelease);
}

// The two members given here are the required ones: the refusal table below shows that leaving out
// either is an error. A host without a port is accepted.
TEST_F(LocalDeploymentTest, TheLeastFileKeepsTheBuildsOtherSettings) {
    const DeploymentSettings build = DeploymentSettings::fromBuild();
    const LocalDeployment deployment = readLocalDeployment(
        deploymentWith(R"("apiHost": "localhost", "trustedCertificateFiles": [")" + ca() + R"("])"), build);
    EXPECT_EQ(deployment.settings.region(TolvarRegion::release).host, "localhost");
    EXPECT_EQ(deployment.settings.controlPlanePublicKeyPem, build.controlPlanePublicKeyPem);
    EXPECT_EQ(deployment.settings.updateOrigin, build.updateOrigin);
    EXPECT_EQ(deployment.settings.publicAddressHosts, build.publicAddressHosts);
}

TEST_F(LocalDeploymentTest, AnUnusableFileIsRefusedNamingWhatIsWrong) {
    // Shared by the rows about other members, so that each holds a single fault and the message
    // cannot come from a missing certificate list.
    const std::string trusted = R"("trustedCertificateFiles": [")" + ca() + R"("])";
    const std::string notPem = write("not.pem", "plain text").toStdString();
    // The expected error is a part of the message, not the whole. Rows about a certificate or key
    // file expect the path of that file, while a bad member is named in quotes.
    const struct {
        std::string members;
        std::string error;
    } cases[] = {
        {trusted, "\"apiHost\" is missing"},
        {R"("apiHost": 7, )" + trusted, "\"apiHost\" is not a text"},
        {R"("apiHost": "https://localhost:1", )" + trusted, "\"apiHost\" is not a host: https://localhost:1"},
        {R"("apiHost": "localhost/path", )" + trusted, "\"apiHost\" is not a host"},
        {R"("apiHost": "localhost")", "\"trustedCertificateFiles\" names no certificate"},
        {R"("apiHost": "localhost", "trustedCertificateFiles": "x")", "\"trustedCertificateFiles\" is not a list"},
        {R"("apiHost": "localhost", "trustedCertificateFiles": [")" + notPem + R"("])", notPem + " holds no PEM certificate"},
        {R"("apiHost": "localhost", "trustedCertificateFiles": ["/nowhere/ca.pem"])", "cannot read /nowhere/ca.pem"},
        {R"("apiHost": "localhost", )" + trusted + R"(, "controlPlanePublicKeyFile": ")" + notPem + R"(")",
         notPem + " holds no PEM public key"},
        {R"("apiHost": "localhost", )" + trusted + R"(, "updateOrigin": "http://localhost:1")",
         "\"updateOrigin\" is not an https origin"},
        {R"("apiHost": "localhost", )" + trusted + R"(, "publicAddressHosts": ["a", "b"])",
         "\"publicAddressHosts\" must name three hosts"},
        {R"("apiHost": "localhost", )" + trusted + R"(, "publicAddressHosts": ["a", "b", "c d"])",
         "\"publicAddressHosts\" is not a host: c d"},
    };
    for (const auto& row : cases) {
        const std::string error = errorOf(deploymentWith(row.members));
        EXPECT_NE(error.find(row.error), std::string::npos) << row.members << " gave: " << error;
        // Whatever the fault, the message must begin with the path of the deployment file, even
        // when the fault lies in a file it refers to.
        EXPECT_EQ(error.rfind("Local deployment " + folder.filePath("deployment.json").toStdString() + ": ", 0), 0u) << error;
    }
    // These three fail before any member is looked at: text cut off in the middle, valid JSON that
    // is an array, and a path where nothing was written.
    EXPECT_NE(errorOf(write("deployment.json", "{\"apiHost\":")).find("not JSON"), std::string::npos);
    EXPECT_NE(errorOf(write("deployment.json", "[]")).find("not a JSON object"), std::string::npos);
    EXPECT_NE(errorOf(folder.filePath("missing.json")).find("cannot read"), std::string::npos);
}

TEST_F(LocalDeploymentTest, TheEnvironmentNamesTheFileInThisBuild) {
    // The variable may be inherited from the shell that runs the tests, so it is cleared before
    // the unset case is checked. It is cleared again at the end so that later tests in this
    // process do not see the path.
    ASSERT_EQ(unsetenv("LUMVALE_LOCAL_DEPLOYMENT"), 0);
    EXPECT_FALSE(localDeploymentFile().has_value());
    ASSERT_EQ(setenv("LUMVALE_LOCAL_DEPLOYMENT", "/run/deployment.json", 1), 0);
    EXPECT_EQ(localDeploymentFile(), QStringLiteral("/run/deployment.json"));
    ASSERT_EQ(unsetenv("LUMVALE_LOCAL_DEPLOYMENT"), 0);
}

}  // namespace
