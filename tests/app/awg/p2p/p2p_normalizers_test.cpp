/*
 * Checks the functions that bring a public key or an endpoint into one canonical text, or give
 * none when the input is unusable. Both take an optional string, so one case type serves two
 * tables. The key converter is tested apart because it reports bad input by throwing and not by an
 * empty result.
 */
#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/wireguard_public_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumvale {
namespace {

// A 32-byte key: Base64 and the hexadecimal form it must normalise to.
constexpr const char* kBase64Key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* kHexKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// An empty expected value means the input must be refused. An empty input stands for a value that
// was not given at all, which is a different case from an empty string.
struct NormaliserCase {
    std::string name;
    std::optional<std::string> input;
    std::optional<std::string> expected;
};

// Shared by both tables. GoogleTest builds the test's name from this text, so it must be unique
// within a table and hold only letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<NormaliserCase>& info) { return info.param.name; }

class PublicKeyNormaliser : public testing::TestWithParam<NormaliserCase> {};

TEST_P(PublicKeyNormaliser, GivesLowerCaseHexOrNone) {
    EXPECT_EQ(normalizeWireGuardPublicKey(GetParam().input), GetParam().expected);
}

// Base64 and hexadecimal are both accepted and must meet in the same lower-case form. The refused
// rows are near misses: valid Base64 for one byte too few, the right key without its padding, and
// 63 hexadecimal digits made by cutting off the first one.
INSTANTIATE_TEST_SUITE_P(
    Keys, PublicKeyNormaliser,
    testing::Values(NormaliserCase{"Base64WithSpaces", std::string("  ") + kBase64Key + "\t", kHexKey},
                    NormaliserCase{"UpperCaseHex", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
                                   kHexKey},
                    NormaliserCase{"LowerCaseHex", kHexKey, kHexKey},
                    NormaliserCase{"Base64Of31Bytes", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==", std::nullopt},
                    NormaliserCase{"Base64WithoutPadding", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", std::nullopt},
                    NormaliserCase{"Base64WithInvalidCharacter", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdH*8=",
                                   std::nullopt},
                    NormaliserCase{"HexOf63Digits", std::string(kHexKey).substr(1), std::nullopt},
                    NormaliserCase{"Empty", "", std::nullopt},
                    NormaliserCase{"Blank", "   ", std::nullopt},
                    NormaliserCase{"Absent", std::nullopt, std::nullopt}),
    caseName);

TEST(HexConverter, RefusesKeysThatAreNot32Bytes) {
    try {
        // The text is well-formed Base64, so decoding succeeds and it is the length check that
        // throws. The message is compared word for word, which fixes its wording; FAIL ends the
        // test if nothing is thrown.
        HexConverter::toHex("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==");
        FAIL() << "a 31-byte key was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "WireGuard private key must be 32 bytes");
    }
    // Text that is not Base64 fails with KeyFormatError, the type the fallback tests also expect
    // for a bad cloud key.
    EXPECT_THROW(HexConverter::toHex("not base64!"), KeyFormatError);
}

class EndpointNormaliser : public testing::TestWithParam<NormaliserCase> {};

TEST_P(EndpointNormaliser, GivesTheCanonicalFormOrNone) {
    EXPECT_EQ(normalizeP2PEndpoint(GetParam().input), GetParam().expected);
}

// Without brackets the last colon separates the port: fe80::1:51820 is read as fe80::1 with port
// 51820 and gets its brackets back. Addresses and host names are put into canonical form, but the
// port stays as written, so 080 is not shortened to 80. It must still be plain digits within
// range, as 0, 65536, a sign and a 0x prefix are refused.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, EndpointNormaliser,
    testing::Values(
        NormaliserCase{"Ipv4WithSpaces", "  192.168.1.10:51820 ", "192.168.1.10:51820"},
        NormaliserCase{"BracketedIpv6UpperCase", "[2001:DB8::1]:51820", "[2001:db8::1]:51820"},
        NormaliserCase{"BracketedIpv6Long", "[FE80:0:0:0:0:0:0:1]:51820", "[fe80::1]:51820"},
        NormaliserCase{"UnbracketedIpv6", "fe80::1:51820", "[fe80::1]:51820"},
        NormaliserCase{"HostNameLowerCased", "Example.COM:80", "example.com:80"},
        NormaliserCase{"PortKeptAsWritten", "10.0.0.1:080", "10.0.0.1:080"},
        NormaliserCase{"OnlyColonAndPort", ":51820", std::nullopt},
        NormaliserCase{"AddressAndEmptyPort", "10.0.0.1:", std::nullopt},
        NormaliserCase{"EmptyBrackets", "[]:51820", std::nullopt},
        NormaliserCase{"BracketsWithoutColon", "[fe80::1]51820", std::nullopt},
        NormaliserCase{"PortNotANumber", "10.0.0.1:port", std::nullopt},
        NormaliserCase{"NoPort", "10.0.0.1", std::nullopt},
        NormaliserCase{"Absent", std::nullopt, std::nullopt},
        // The endpoint is written into UAPI text the engine executes: nothing
        // that could end the line or start another key passes.
        NormaliserCase{"HostWithLineBreak", "10.0.0.1\nprivate_key=00:51820", std::nullopt},
        NormaliserCase{"HostWithBlank", "evil host:51820", std::nullopt},
        NormaliserCase{"HostWithEquals", "a=b:51820", std::nullopt},
        NormaliserCase{"HostWithControlCharacter", std::string("a\x01") + "b:51820", std::nullopt},
        NormaliserCase{"SignedPort", "10.0.0.1:+51820", std::nullopt},
        NormaliserCase{"HexPort", "10.0.0.1:0x50", std::nullopt},
        NormaliserCase{"PortZero", "10.0.0.1:0", std::nullopt},
        NormaliserCase{"PortAboveRange", "10.0.0.1:65536", std::nullopt}),
    caseName);

}  // namespace
}  // namespace lumvale
