/*
 * Checks RSA encryption of short texts with the public key taken from the installed deployment
 * settings. The fixture installs a test key whose private half is at hand, so results can be
 * decrypted and compared. Failures come back as an error text in the result, and the tests pin
 * that text. The last test leaves the fixture out and uses the key of the build.
 */
#include "app/utils/rsa_util.h"

#include "app/utils/chat_input_util.h"
#include "tests/app/configs/deployment_test_support.h"
#include "tests/app/utils/rsa_test_key.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

// Puts the test key in place before each test body runs, because encrypt takes no key argument.
class RsaUtilTest : public ::testing::Test {
protected:
    static DeploymentSettings withTestKey() {
        DeploymentSettings settings = test::testDeploymentSettings();
        settings.controlPlanePublicKeyPem = test::controlPlaneTestPublicKeyPem();
        return settings;
    }
    test::ScopedDeployment deployment{withTestKey()};
};

bool isPaddedBase64(const std::string& text) {
    // The pattern ends in \z because $ would also accept a newline after the last character.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}\\z"));
    return text.size() % 4 == 0 && base64.match(QString::fromStdString(text)).hasMatch();
}

TEST_F(RsaUtilTest, EncryptsSoThatThePrivateKeyRecoversTheText) {
    const std::string texts[] = {
        "Abcdefghij",
        "1718000000123456",                        // a signature: microseconds since the epoch
        "0123456789\xEF\xBC\x86",                  // ten digits and a full-width ampersand
        std::string(53, 'x'),                      // the most one 512-bit block holds
        "",
    };
    for (const std::string& text : texts) {
        const RsaEncryption encrypted = RSAUtil::encrypt(text);
        ASSERT_TRUE(encrypted) << encrypted.error;
        // A 512-bit key gives 64 bytes of cipher text. Base64 turns each started group of three
        // bytes into four characters: 22 groups, 88 characters.
        EXPECT_EQ(encrypted.base64->size(), 88u);
        EXPECT_TRUE(isPaddedBase64(*encrypted.base64)) << *encrypted.base64;
        EXPECT_EQ(test::decryptWithControlPlaneTestKey(*encrypted.base64), text);
    }
}

TEST_F(RsaUtilTest, RandomPaddingMakesEveryCallDifferent) {
    const RsaEncryption first = RSAUtil::encrypt("Abcdefghij");
    const RsaEncryption second = RSAUtil::encrypt("Abcdefghij");
    ASSERT_TRUE(first && second);
    // PKCS#1 v1.5 encryption fills the block with random bytes, so equal texts must not give equal
    // cipher texts.
    EXPECT_NE(*first.base64, *second.base64);
}

TEST_F(RsaUtilTest, TextLongerThanOneBlockIsAClearError) {
    // The padding takes at least 11 of the block's 64 bytes, which leaves 53 for the text.
    const RsaEncryption tooLong = RSAUtil::encrypt(std::string(54, 'x'));
    EXPECT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error, "Text too long to encrypt: 54 bytes in UTF-8, at most 53 allowed");

    // The longest password the rules accept still encrypts: the rules cap its bytes.
    const QString longest = QString(QChar(0xFF06)).repeated(17) + QStringLiteral("ab");
    // U+FF06 takes three bytes in UTF-8: 17 of them and two letters make 53 bytes, while 18 make
    // 56.
    ASSERT_TRUE(ChatInputUtil::chatPassWCorrect(longest));
    EXPECT_TRUE(RSAUtil::encrypt(longest.toStdString()));
    const QString oneMore = QString(QChar(0xFF06)).repeated(18) + QStringLiteral("ab");
    EXPECT_FALSE(ChatInputUtil::chatPassWCorrect(oneMore));
    EXPECT_FALSE(RSAUtil::encrypt(oneMore.toStdString()));
}

TEST_F(RsaUtilTest, UnusableKeyIsAnErrorNotAnException) {
    DeploymentSettings broken = test::testDeploymentSettings();
    // An empty text, a PEM frame around a body that is no key, and a private key where a public
    // one is expected.
    const std::string notRsa[] = {"", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
                                  test::readControlPlaneTestKey("control_plane_test_key.pem")};
    for (const std::string& pem : notRsa) {
        broken.controlPlanePublicKeyPem = pem;
        // Installed again in each round, so that encrypt meets the broken key through the same
        // settings it normally reads.
        DeploymentSettings::install(broken);
        const RsaEncryption result = RSAUtil::encrypt("Abcdefghij");
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, "The control plane's public key is not a usable RSA public key");
    }
}

// A plain TEST, since the fixture would install the test key instead. Without the private half,
// just the success and the length can be checked.
TEST(RsaUtilBuildKey, TheConfiguredKeyIsAUsable512BitKey) {
    // The key the build wrote into the generated header (its private half is not kept).
    test::ScopedDeployment deployment{DeploymentSettings::fromBuild()};
    const RsaEncryption encrypted = RSAUtil::encrypt("Abcdefghij");
    ASSERT_TRUE(encrypted) << encrypted.error;
    EXPECT_EQ(encrypted.base64->size(), 88u);
}

}  // namespace
