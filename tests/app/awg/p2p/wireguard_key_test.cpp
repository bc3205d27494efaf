/*
 * Checks public key derivation in three ways: against fixed X25519 pairs, against OpenSSL for
 * freshly generated keys, and against malformed input that must end in an error. Keys enter and
 * leave the derivation as base64 text, so the helpers turn hex or raw bytes into that form before
 * comparing. The derivation answers with a future that is read without running an event loop, so
 * it has to be complete, with a value or an error, when the call returns. The hex conversion is
 * checked alongside, both for its digit order and for agreement between its two input forms.
 */
#include "app/awg/p2p/wireguard_public_key.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lumvale {
namespace {

// fromHex skips characters that are not hex digits, so a typo in a vector shortens the key instead
// of failing here. 64 digits give 32 bytes, which become 44 base64 characters.
std::string hexToBase64(const char* hex) { return QByteArray::fromHex(hex).toBase64().toStdString(); }

std::string derived(const std::string& base64PrivateKey) { return generatePublicKey(base64PrivateKey).result(); }

// The private keys are unclamped: Alice's first byte 0x77 has its low three bits set, which X25519
// clears before multiplying. A derivation that skipped clamping would miss these public keys.
struct KeyPairCase {
    std::string name;
    const char* privateHex;
    const char* publicHex;
};

class PublicKeyDerivation : public testing::TestWithParam<KeyPairCase> {};

TEST_P(PublicKeyDerivation, AgreesWithThePublishedVectors) {
    const auto future = generatePublicKey(hexToBase64(GetParam().privateHex));
    ASSERT_TRUE(future.isCompleted());
    EXPECT_EQ(future.result(), hexToBase64(GetParam().publicHex));
}

// The two key pairs of the X25519 Diffie-Hellman example of RFC 7748, 6.1.
INSTANTIATE_TEST_SUITE_P(
    Rfc7748, PublicKeyDerivation,
    testing::Values(KeyPairCase{"Alice", "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
                                "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
                    KeyPairCase{"Bob", "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
                                "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"}),
    [](const testing::TestParamInfo<KeyPairCase>& info) { return info.param.name; });

TEST(PublicKeyDerivation, AgreesWithOpenSslForRandomKeys) {
    struct Free {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    for (int round = 0; round < 16; ++round) {
        const std::unique_ptr<EVP_PKEY, Free> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
        ASSERT_TRUE(key);
        WireGuardKeyBytes privateKey{};
        WireGuardKeyBytes publicKey{};
        // The lengths go in as the buffers' capacity and come back as the bytes written, so they
        // must be set before each call.
        std::size_t privateLength = privateKey.size();
        std::size_t publicLength = publicKey.size();
        ASSERT_EQ(EVP_PKEY_get_raw_private_key(key.get(), privateKey.data(), &privateLength), 1);
        ASSERT_EQ(EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &publicLength), 1);
        const auto asBase64 = [](const WireGuardKeyBytes& bytes) {
            return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
                .toBase64()
                .toStdString();
        };
        EXPECT_EQ(derived(asBase64(privateKey)), asBase64(publicKey)) << "round " << round;
        // The byte form and the text form of the hex conversion agree.
        EXPECT_EQ(HexConverter::toHex(asBase64(publicKey)), HexConverter::toHex(publicKey));
    }
}

struct BadKeyCase {
    std::string name;
    std::string base64;
    bool lengthError;  // else a format error
};

class PublicKeyDerivationFailure : public testing::TestWithParam<BadKeyCase> {};

TEST_P(PublicKeyDerivationFailure, FailsWithoutAKey) {
    const auto future = generatePublicKey(GetParam().base64);
    // The error is held in the future and thrown again by result(), so the call itself must not
    // throw.
    ASSERT_TRUE(future.hasError());
    if (GetParam().lengthError) {
        EXPECT_THROW(future.result(), std::invalid_argument);
    } else {
        EXPECT_THROW(future.result(), KeyFormatError);
    }
}

// 44 characters stand for 33 bytes less one for each padding sign: two signs give 31 bytes, none
// gives 33. Both decode well and fail on length, while a missing sign, a foreign character or
// padding in the middle fails on format.
INSTANTIATE_TEST_SUITE_P(
    Keys, PublicKeyDerivationFailure,
    testing::Values(BadKeyCase{"ThirtyOneBytes", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==", true},
                    BadKeyCase{"ThirtyThreeBytes", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g", true},
                    BadKeyCase{"Empty", "", true},
                    BadKeyCase{"Unpadded", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", false},
                    BadKeyCase{"UrlAlphabet", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh-=", false},
                    BadKeyCase{"InnerBlank", "AAECAwQFBgcICQoLDA0ODxAR EhMUFRYXGBkaGxwdHh8=", false},
                    BadKeyCase{"PaddingInside", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaG==wdHh8=", false}),
    [](const testing::TestParamInfo<BadKeyCase>& info) { return info.param.name; });

// Both ends of the key are set, so reversed bytes show as well as swapped nibbles, which would
// give 5a and f0. The 30 zero bytes between them make 60 digits, 64 in all.
TEST(HexConverter, WritesEachByteHighNibbleFirst) {
    WireGuardKeyBytes key{};
    key[0] = 0xa5;
    key[31] = 0x0f;
    EXPECT_EQ(HexConverter::toHex(key), "a5" + std::string(60, '0') + "0f");
}

}  // namespace
}  // namespace lumvale
