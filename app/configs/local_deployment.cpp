/*
 * Overrides built-in deployment settings with values from a JSON file whose path comes from the
 * environment. Data moves through the three functions in order: the first finds the path, the
 * second builds a settings copy and a list of extra certificates, the third puts both in effect
 * for the whole process. Reading touches no global state, so a file refused with an exception
 * leaves the settings in effect as they were.
 */
#include "app/configs/local_deployment.h"

#include "app/configs/build_settings.h"
#include "base/json.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <stdexcept>

namespace lumvale {

namespace {

constexpr char kVariable[] = "LUMVALE_LOCAL_DEPLOYMENT";

// Every failure goes through fail, which puts the deployment file's path first, so that an error
// about a certificate or key file still shows which deployment file led to it.
class Reader {
public:
    explicit Reader(QString path) : _path(std::move(path)) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("Local deployment " + _path.toStdString() + ": " + what);
    }

    // A relative path is resolved against the process's working directory, not the deployment
    // file's folder. An empty file is no error here; the content checks of the callers refuse it.
    QByteArray bytesOf(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) fail("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        return file.readAll();
    }

    // None means only that the member is absent; a JSON null is present but no string, so it
    // fails.
    std::optional<std::string> text(const base::Json& object, const char* member) const {
        const auto found = object.find(member);
        if (found == object.end()) return std::nullopt;
        if (!found->is_string()) fail(std::string("\"") + member + "\" is not a text");
        return found->get<std::string>();
    }

    // An absent member and an empty list both give an empty vector: trustedCertificateFiles treats
    // that as an error, publicAddressHosts as keeping the base's hosts.
    std::vector<std::string> texts(const base::Json& object, const char* member) const {
        const auto found = object.find(member);
        if (found == object.end()) return {};
        if (!found->is_array()) fail(std::string("\"") + member + "\" is not a list");
        std::vector<std::string> values;
        for (const base::Json& value : *found) {
            if (!value.is_string()) fail(std::string("\"") + member + "\" holds something that is not a text");
            values.push_back(value.get<std::string>());
        }
        return values;
    }

    // "host" or "host:port": what the clients put after "https://".
    std::string host(const std::string& value, const char* member) const {
        static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?$"));
        if (!shape.match(QString::fromStdString(value)).hasMatch()) fail(std::string("\"") + member + "\" is not a host: " + value);
        return value;
    }

    std::string origin(const std::string& value, const char* member) const {
        static const QRegularExpression shape(QStringLiteral("^https://[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
        if (!shape.match(QString::fromStdString(value)).hasMatch()) fail(std::string("\"") + member + "\" is not an https origin: " + value);
        return value;
    }

private:
    QString _path;
};

}  // namespace

std::optional<QString> localDeploymentFile() {
    if (!build_settings::kLocalDeploymentAllowed) return std::nullopt;
    const QString path = qEnvironmentVariable(kVariable);
    // An unset variable and an empty one both read as an empty string and mean no file.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

LocalDeployment readLocalDeployment(const QString& path, DeploymentSettings base) {
    const Reader reader(path);
    base::Json file;
    // Only parse errors are caught: an unreadable file throws std::runtime_error from bytesOf,
    // which passes by this handler and keeps its own message.
    try {
        file = base::Json::parse(reader.bytesOf(path).toStdString());
    } catch (const base::Json::parse_error& error) {
        reader.fail(std::string("not JSON: ") + error.what());
    }
    if (!file.is_object()) reader.fail("not a JSON object");

    LocalDeployment deployment{std::move(base), {}};
    DeploymentSettings& settings = deployment.settings;
    const std::optional<std::string> apiHost = reader.text(file, "apiHost");
    if (!apiHost) reader.fail("\"apiHost\" is missing");
    for (ApiRegionSettings& region : settings.regions) {
        // The stand-in answers on its own address; a fallback address would lead elsewhere.
        region = {reader.host(*apiHost, "apiHost"), ""};
    }
    const std::vector<std::string> authorities = reader.texts(file, "trustedCertificateFiles");
    if (authorities.empty()) reader.fail("\"trustedCertificateFiles\" names no certificate");
    for (const std::string& authority : authorities) {
        // One file may hold several certificates; all of them are added.
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromData(reader.bytesOf(QString::fromStdString(authority)), QSsl::Pem);
        if (certificates.isEmpty()) reader.fail(authority + " holds no PEM certificate");
        deployment.trustedCertificates += certificates;
    }
    if (const auto keyFile = reader.text(file, "controlPlanePublicKeyFile")) {
        const QByteArray key = reader.bytesOf(QString::fromStdString(*keyFile));
        // Only the header is looked for, which refuses a private key or a certificate; the key
        // itself is not parsed here.
        if (!key.contains("-----BEGIN PUBLIC KEY-----")) reader.fail(*keyFile + " holds no PEM public key");
        settings.controlPlanePublicKeyPem = key.toStdString();
    }
    if (const auto update = reader.text(file, "updateOrigin")) settings.updateOrigin = reader.origin(*update, "updateOrigin");
    if (const std::vector<std::string> hosts = reader.texts(file, "publicAddressHosts"); !hosts.empty()) {
        // The loop below uses one index for both lists, so their sizes must be equal before it
        // runs.
        if (hosts.size() != settings.publicAddressHosts.size()) reader.fail("\"publicAddressHosts\" must name three hosts");
        for (std::size_t i = 0; i < hosts.size(); ++i) settings.publicAddressHosts[i] = reader.host(hosts[i], "publicAddressHosts");
    }
    if (const auto signIn = reader.text(file, "signInOrigin")) {
        // Both providers can share one origin because their endpoint paths differ:
        // "/o/oauth2/v2/auth" and "/auth/authorize".
        settings.signIn.googleAuthOrigin = settings.signIn.appleAuthOrigin = reader.origin(*signIn, "signInOrigin");
    }
    return deployment;
}

void installLocalDeployment(LocalDeployment deployment) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Named in full: a configuration given authorities no longer loads the system's on demand.
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + deployment.trustedCertificates);
    // The default configuration reaches only connections made after this call.
    QSslConfiguration::setDefaultConfiguration(tls);
    DeploymentSettings::install(std::move(deployment.settings));
}

}  // namespace lumvale
