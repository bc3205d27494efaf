// The control-plane stand-in as a program, for running the client locally:
//   lumvale_control_plane_standin --ca-out FILE [--host NAME] [--address ADDR] [--port N]
//                                 [--network-name NAME] [--device-address ADDR]
//                                 [--sign-in-port N] [--public-key-out FILE] [--data-plane FILE]
//                                 [--mailbox FILE] [--two-step] [--seed N]
// It makes a test certificate authority, writes its certificate to FILE (the
// client must trust it), keeps one network in memory and the ready account whose
// bound device is that network's (standins/control_plane/ready_account.h), serves the
// Google and Apple sign-in provider's stand-in beside it (same authority, its own port;
// the build's client ids; one identity to pick), prints the provider's origin, the
// access code that leads to the network ("access code: XXXXXXXX"), the ready account
// ("ready account: ADDRESS password PASSWORD, bound device: NAME") and the binding code
// of a second device, bound to nobody, that "Add Device" binds to the signed-in account
// ("binding code: XXXXXXXX, unbound device: NAME"), and serves HTTPS until it is
// stopped. Every mail it sends (codes and links) is printed as it is
// sent and, with --mailbox, appended to FILE. With --two-step the ready account's
// password sign-ins ask for the second step's mailed code.
// With --device-address, the network's connection targets the gateway device's
// stand-in there and its cloud endpoint is port 51820 of the same address.
// With --data-plane, its tunnel runs over the data plane whose far end the
// data-plane stand-in wrote to FILE: the device's real peer, and its tunnel
// address as the target (the stand-in must run in the data plane's client namespace).
// With --public-key-out, it makes a key pair, writes the public key (PEM) to FILE for
// the client to encrypt with, and reads the passwords and signatures the client sends
// with the private key; without it, it accepts any signature.
// Every run draws its access codes from a fresh random seed; --seed N draws them from N,
// so that the same N prints the same codes.
#include "standins/control_plane/control_plane_standin.h"
#include "standins/control_plane/mailbox_file.h"
#include "standins/control_plane/ready_account.h"
#include "standins/control_plane/tls_standin_command_line.h"
#include "standins/data_plane/data_plane_network.h"
#include "standins/sign_in_provider/sign_in_provider_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cstdint>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    TlsStandinCommandLine options(parser);
    const QCommandLineOption networkName("network-name", "Name of the network the access code joins.", "name",
                                         "Lumvale demo network");
    parser.addOption(networkName);
    const QCommandLineOption deviceAddress("device-address", "Address of the gateway device's stand-in.", "address");
    parser.addOption(deviceAddress);
    const QCommandLineOption signInPort("sign-in-port", "Port of the sign-in provider (0: any free port).", "port", "0");
    parser.addOption(signInPort);
    const QCommandLineOption publicKeyOut("public-key-out", "Where to write the signing key's public half (PEM).", "file");
    parser.addOption(publicKeyOut);
    const QCommandLineOption dataPlane("data-plane", "The data plane's far end, as its stand-in wrote it.", "file");
    parser.addOption(dataPlane);
    const QCommandLineOption mailbox("mailbox", "File that every mail sent is appended to.", "file");
    parser.addOption(mailbox);
    const QCommandLineOption twoStep("two-step", "The ready account's password sign-ins ask for a mailed code.");
    parser.addOption(twoStep);
    const QCommandLineOption seed("seed", "Seed of the access codes (default: a fresh random one).", "number");
    parser.addOption(seed);
    parser.process(application);
    bool seedOk = true;
    const std::uint32_t codeSeed =
        parser.isSet(seed) ? parser.value(seed).toUInt(&seedOk) : QRandomGenerator::system()->generate();
    if (!seedOk) {
        std::fprintf(stderr, "invalid --seed\n");
        return 2;
    }
    if (parser.isSet(dataPlane) && parser.isSet(deviceAddress)) {
        std::fprintf(stderr, "--data-plane and --device-address exclude each other\n");
        return 2;
    }
    if (!options.read(parser)) return 2;
    try {
        TestCertificateAuthority authority;
        if (!options.writeCertificate(authority)) return 1;
        std::shared_ptr<const SignatureKeyPair> signatureKey;
        if (parser.isSet(publicKeyOut)) {
            signatureKey = std::make_shared<const SignatureKeyPair>();
            QFile keyFile(parser.value(publicKeyOut));
            if (!keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || keyFile.write(signatureKey->publicKeyPem()) < 0) {
                std::fprintf(stderr, "control plane stand-in: cannot write %s\n", qPrintable(keyFile.fileName()));
                return 1;
            }
        }
        MailboxFile mailboxFile;
        if (parser.isSet(mailbox) && !mailboxFile.open(parser.value(mailbox))) {
            std::fprintf(stderr, "control plane stand-in: cannot write %s\n", qPrintable(parser.value(mailbox)));
            return 1;
        }
        ControlPlaneStandin standin(authority,
                                    {.hostNames = {options.host}, .signatureKey = signatureKey, .codeSeed = codeSeed});
        mailboxFile.watch(standin.plane().mailbox());
        const quint16 bound = standin.listen(options.address, options.port);
        NetworkRecord network{.networkId = InMemoryControlPlane::deviceNetworkId(ready_account::device()),
                              .networkName = parser.value(networkName).toStdString()};
        if (parser.isSet(dataPlane)) {
            network = lumvale::standin::dataPlaneNetwork(
                lumvale::standin::readDataPlanePeer(parser.value(dataPlane).toStdString()), network.networkId,
                network.networkName);
        } else if (parser.isSet(deviceAddress)) {
            network.peerAddress = parser.value(deviceAddress).toStdString();
            network.cloudEndpoint = network.peerAddress + ":51820";
        }
        const std::string accessCode = standin.plane().addNetwork(network);
        ready_account::addTo(standin.plane(), parser.isSet(twoStep));
        const std::string bindingCode = ready_account::addSpareDevice(standin.plane());
        const std::string callback = "https://" + options.host.toStdString() + ":" + std::to_string(bound) +
                                     "/cloud-basic/cloud/v2/oauth/apple/callback";
        SignInProviderStandin provider(
            authority, {.hostNames = {options.host},
                        .googleClientIds = {LUMVALE_GOOGLE_DESKTOP_CLIENT_ID_RELEASE, LUMVALE_GOOGLE_DESKTOP_CLIENT_ID_OTHER},
                        .appleClientIds = {LUMVALE_APPLE_CLIENT_ID_RELEASE, LUMVALE_APPLE_CLIENT_ID_TEST},
                        .appleRedirectUris = {callback + "?fromGoogle=true&path=/login",
                                              callback + "?fromApple=true&path=/login"},
                        .identities = {{"demo@lumvale.invalid", "Demo user"}}});
        provider.listen(options.address, static_cast<quint16>(parser.value(signInPort).toUShort()));
        standin.plane().connectSignInProvider(provider, LUMVALE_APPLE_CLIENT_ID_RELEASE);
        std::printf("sign-in provider stand-in: %s\n", provider.origin().c_str());
        std::printf("control plane stand-in: https://%s:%u (listening on %s)\n", qPrintable(options.host),
                    unsigned(bound), qPrintable(options.address.toString()));
        std::printf("access code: %s\n", accessCode.c_str());
        std::printf("ready account: %s password %s, bound device: %s\n", ready_account::kEmail,
                    ready_account::kPassword, ready_account::device().name.c_str());
        std::printf("binding code: %s, unbound device: %s\n", bindingCode.c_str(),
                    ready_account::spareDevice().name.c_str());
        std::fflush(stdout);
        return application.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "control plane stand-in: %s\n", e.what());
        return 1;
    }
}
