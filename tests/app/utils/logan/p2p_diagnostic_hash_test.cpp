/*
 * Pins down two small formats by calling their helpers on literal inputs: the first twelve hex
 * digits of a text's SHA-256, and a short upper-case code for a caught error. Neither test shares
 * state with the other.
 */
#include "app/network/_dio/lumvale/cloud_verification_error_code.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"

#include "app/network/_dio/base/http_connection.h"
#include "app/utils/io_exceptions.h"
#include "base/async/combinators.h"
#include "engine/platform_exception.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

TEST(P2pDiagnosticHash, IsTwelveDigitsOfSha256OrNone) {
    // A missing text and an empty one give the same word, so an empty text does not appear as the
    // hash of zero bytes.
    EXPECT_EQ(p2pDiagnosticHash(std::nullopt), "none");
    EXPECT_EQ(p2pDiagnosticHash(""), "none");
    // sha256("abc") = ba7816bf8f01cfea414140de5dae2223...
    EXPECT_EQ(p2pDiagnosticHash("abc"), "ba7816bf8f01");
    // UTF-8 bytes are hashed, not Latin-1: sha256("é") = f26e9c..
    EXPECT_EQ(p2pDiagnosticHash("\xC3\xA9").size(), 12u);
    EXPECT_NE(p2pDiagnosticHash("\xC3\xA9"), p2pDiagnosticHash("\xE9"));
}

TEST(CloudVerificationErrorCode, NamesTheKindOfError) {
    // Errors are held as std::exception_ptr, so a thrown value of any type fits in one table, down
    // to a plain int.
    const struct {
        std::exception_ptr error;
        const char* code;
    } cases[] = {
        {std::make_exception_ptr(base::TimeoutException(base::Duration(5))), "TIMEOUT"},
        {std::make_exception_ptr(engine::MissingPluginException("no handler")), "UNSUPPORTED"},
        {std::make_exception_ptr(SocketException("refused", 111)), "SOCKET_111"},
        {std::make_exception_ptr(SocketException("refused")), "SOCKET_UNKNOWN"},
        {std::make_exception_ptr(ConnectFailure("Connection refused", false)), "SOCKET_UNKNOWN"},
        {std::make_exception_ptr(engine::PlatformException("CONFIG_NOT_SENT", std::nullopt)), "CONFIG_NOT_SENT"},
        {std::make_exception_ptr(engine::PlatformException("lowercase", std::nullopt)), "EXCEPTION"},
        {std::make_exception_ptr(engine::PlatformException("A" + std::string(64, 'B'), std::nullopt)), "EXCEPTION"},
        {std::make_exception_ptr(std::runtime_error("other")), "EXCEPTION"},
        {std::make_exception_ptr(42), "EXCEPTION"},
    };
    // A platform code such as CONFIG_NOT_SENT passes through, but a lower-case one or one of 65
    // characters falls back to EXCEPTION.
    for (const auto& c : cases) EXPECT_EQ(cloudVerificationErrorCode(c.error), c.code) << c.code;
}

}  // namespace
