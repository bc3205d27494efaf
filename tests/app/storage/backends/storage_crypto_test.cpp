/*
 * Checks the cipher that turns text into a JSON envelope with version, nonce, cipherText and mac,
 * and the strict UTF-8 check that goes with it. Round trips show what a good envelope looks like;
 * damaged copies show that faults in the envelope or its text give one error type, while a
 * wrong-sized key or text that is not UTF-8 on the way in gives an argument error instead. A
 * helper calls OpenSSL directly to seal bytes that encryptString refuses.
 */
#include "app/storage/backends/storage_crypto.h"

#include "app/storage/backends/storage_errors.h"
#include "app/storage/backends/strict_utf8.h"
#include "base/json.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

using base::Json;

const QByteArray kKey(32, '\x07');

// Only suited to measuring and editing known envelopes: Qt's default decoding skips characters
// outside the alphabet, so this does not notice bad Base64.
QByteArray fromBase64(const Json& member) {
    return QByteArray::fromBase64(QByteArray::fromStdString(member.get<std::string>()));
}

// An envelope of arbitrary plain bytes, made the way the cipher makes it, so
// that what decryption does with bytes that are not UTF-8 can be seen.
std::string envelopeOfBytes(const QByteArray& plain, const QByteArray& key) {
    const QByteArray nonce(12, '\x01');
    // GCM encrypts as a stream without padding, so the cipher text is exactly as long as the plain
    // text.
    QByteArray cipher(plain.size(), '\0');
    QByteArray mac(16, '\0');
    int length = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(nonce.data()));
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &length,
                      reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    // Writes no further bytes in this mode but completes the tag, so it has to run before the tag
    // is fetched.
    EVP_EncryptFinal_ex(context, nullptr, &length);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, mac.data());
    EVP_CIPHER_CTX_free(context);
    return Json{{"version", 1},
                {"nonce", nonce.toBase64().toStdString()},
                {"cipherText", cipher.toBase64().toStdString()},
                {"mac", mac.toBase64().toStdString()}}
        .dump();
}

TEST(StorageCrypto, EnvelopeHasTheMembersInOrderWithTheirLengths) {
    StorageCrypto crypto;
    const std::string plain = "h\xC3\xA9llo";  // 6 UTF-8 bytes
    const std::string envelope = crypto.encryptString(plain, kKey);

    const Json json = Json::parse(envelope);
    ASSERT_TRUE(json.is_object());
    std::vector<std::string> members;
    for (const auto& [name, value] : json.items()) members.push_back(name);
    // This needs a Json type that keeps the order of the text; one that sorts its keys would put
    // cipherText first.
    EXPECT_EQ(members, (std::vector<std::string>{"version", "nonce", "cipherText", "mac"}));
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(fromBase64(json["nonce"]).size(), 12);
    EXPECT_EQ(fromBase64(json["cipherText"]).size(), 6);
    EXPECT_EQ(fromBase64(json["mac"]).size(), 16);
    // 16 bytes are five groups of three and one byte over: 20 characters, then 2 more, then two
    // padding signs, 24 in all, so the padding starts at index 22.
    EXPECT_EQ(json["mac"].get<std::string>().substr(22), "==") << "standard Base64 keeps its padding";
    EXPECT_EQ(envelope.find(' '), std::string::npos) << "compact JSON";
    EXPECT_EQ(crypto.decryptString(envelope, kKey), plain);
}

TEST(StorageCrypto, SameTextTwiceGivesTwoEnvelopesThatBothDecrypt) {
    StorageCrypto crypto;
    const std::string first = crypto.encryptString("token", kKey);
    const std::string second = crypto.encryptString("token", kKey);
    EXPECT_NE(first, second);
    EXPECT_NE(Json::parse(first)["nonce"], Json::parse(second)["nonce"]);
    EXPECT_EQ(crypto.decryptString(first, kKey), "token");
    EXPECT_EQ(crypto.decryptString(second, kKey), "token");
}

TEST(StorageCrypto, EveryDamagedEnvelopeIsADecryptionFailure) {
    StorageCrypto crypto;
    const Json good = Json::parse(crypto.encryptString("secret value", kKey));
    const Json other = Json::parse(crypto.encryptString("another value", kKey));
    const auto changed = [&](const std::function<void(Json&)>& change) {
        Json copy = good;
        change(copy);
        return copy.dump();
    };
    // The cases with the nonce or cipher text of another value are well formed in every member, so
    // only the tag check can refuse them. The two UTF-8 cases carry a valid tag and are refused
    // for the decrypted text alone.
    const struct {
        const char* name;
        std::string envelope;
    } cases[] = {
        {"version 2", changed([](Json& j) { j["version"] = 2; })},
        {"version as text", changed([](Json& j) { j["version"] = "1"; })},
        {"changed mac", changed([](Json& j) {
             QByteArray mac = fromBase64(j["mac"]);
             mac[0] = static_cast<char>(mac[0] ^ 0x01);
             j["mac"] = mac.toBase64().toStdString();
         })},
        {"nonce of another value", changed([&](Json& j) { j["nonce"] = other["nonce"]; })},
        {"cipher text of another value", changed([&](Json& j) { j["cipherText"] = other["cipherText"]; })},
        {"short nonce", changed([](Json& j) { j["nonce"] = QByteArray(8, 'n').toBase64().toStdString(); })},
        {"missing mac", changed([](Json& j) { j.erase("mac"); })},
        {"nonce not a text", changed([](Json& j) { j["nonce"] = 12; })},
        {"bad Base64", changed([](Json& j) { j["cipherText"] = "@@not base64@@"; })},
        {"not JSON", "{\"version\":1,"},
        {"a JSON array", "[1,2,3]"},
        {"empty text", ""},
        {"overlong UTF-8 inside", envelopeOfBytes(QByteArray("\xC0\xAF", 2), kKey)},
        {"a lone surrogate inside", envelopeOfBytes(QByteArray("\xED\xA0\x80", 3), kKey)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(crypto.decryptString(c.envelope, kKey), StorageDecryptionException) << c.name;
    }
    EXPECT_THROW(crypto.decryptString(good.dump(), QByteArray(32, '\x08')), StorageDecryptionException)
        << "another key";
    // The same helper with a valid four-byte character decrypts, which shows that the two UTF-8
    // cases above fail for their bytes and not for how the helper builds envelopes.
    EXPECT_EQ(crypto.decryptString(envelopeOfBytes("\xF0\x9F\x94\x92", kKey), kKey), "\xF0\x9F\x94\x92");
}

TEST(StorageCrypto, KeyOfAnotherLengthIsAnArgumentErrorNotADecryptionFailure) {
    StorageCrypto crypto;
    const std::string envelope = crypto.encryptString("x", kKey);
    for (const int length : {0, 16, 31, 33}) {
        const QByteArray key(length, 'k');
        try {
            crypto.decryptString(envelope, key);
            ADD_FAILURE() << "decrypt accepted a key of " << length << " bytes";
        } catch (const StorageArgumentError& error) {
            EXPECT_EQ(error.name(), "keyBytes");
            EXPECT_EQ(error.message(), "must be 32 bytes");
        }
        EXPECT_THROW(crypto.encryptString("x", key), StorageArgumentError) << length;
    }
}

TEST(StorageCrypto, RefusesToEncryptBytesThatAreNotUtf8) {
    EXPECT_THROW(StorageCrypto().encryptString("\xFF\xFE", kKey), StorageArgumentError);
}

TEST(StrictUtf8, AcceptsOnlyWellFormedShortestForms) {
    // The invalid rows follow from the decoded numbers. ED A0 80 gives 0xD000 + 0x800 = 0xD800,
    // the first surrogate. F4 90 80 80 gives 0x100000 + 0x10000 = 0x110000, one above the limit,
    // while F4 8F BF BF gives exactly 0x10FFFF. C0 80 spends two bytes on 0, which fits in one.
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x94\x92", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong '/'
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3", false},              // truncated
        {"\x80", false},              // lone continuation
        {"\xE2\x82\x41", false},      // bad continuation
    };
    for (const auto& c : cases) EXPECT_EQ(isStrictUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
