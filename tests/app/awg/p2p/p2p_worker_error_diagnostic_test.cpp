/*
 * Feeds exceptions and stack texts to p2pWorkerErrorDiagnostic and checks the space-separated
 * name=value fragment it returns. A table covers how errors are classified and that their message
 * text stays out of the fragment; single tests cover the hash, the stack locations and the field
 * order. The field() helper cuts one value out of the fragment for these checks.
 */
#include "app/awg/p2p/p2p_worker_error_diagnostic.h"

#include "app/awg/p2p/p2p_errors.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using namespace lumvale;

// Takes the first place where the name and "=" occur, so the name must not also be the tail of an
// earlier field's name. For the last field no space follows: the length is then huge, and substr
// stops at the end of the text.
std::string field(const std::string& fragment, const std::string& name) {
    const std::size_t at = fragment.find(name + "=");
    if (at == std::string::npos) return "<missing>";
    const std::size_t start = at + name.size() + 1;
    return fragment.substr(start, fragment.find(' ', start) - start);
}

struct Case {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // An exception_ptr lets one table hold unrelated exception types, each kept with its dynamic
    // type.
    std::exception_ptr error;
    const char* type;
    const char* summary;
    const char* osErrorCode;
};

class P2PWorkerErrorDiagnosticTest : public ::testing::TestWithParam<Case> {};

TEST_P(P2PWorkerErrorDiagnosticTest, ClassifiesWithoutTheText) {
    const Case& c = GetParam();
    const std::string fragment = p2pWorkerErrorDiagnostic(c.error);
    EXPECT_EQ(field(fragment, "errorType"), c.type);
    EXPECT_EQ(field(fragment, "errorSummary"), c.summary);
    EXPECT_EQ(field(fragment, "osErrorCode"), c.osErrorCode);
    EXPECT_EQ(field(fragment, "stackLocations"), "unavailable");
    // Each message in the table but that of bad_alloc holds this word, so finding it would mean
    // that message text had leaked into the log.
    EXPECT_EQ(fragment.find("secret"), std::string::npos) << fragment;
}

// A P2PRemoteError carries only text, so its kind is read from that text: "Bad state:" gives the
// same type and summary as a real P2PStateError, and "formatError:" names its type itself. Only
// the socket error has a system code to show, here 111.
INSTANTIATE_TEST_SUITE_P(
    Cases, P2PWorkerErrorDiagnosticTest,
    ::testing::Values(
        Case{"State", std::make_exception_ptr(lumvale::P2PStateError("secret closed")), "stateError", "invalidState", "unavailable"},
        Case{"Timeout", std::make_exception_ptr(base::TimeoutException(base::Duration(3), "secret late")), "timeoutError",
             "timeout", "unavailable"},
        Case{"Socket", std::make_exception_ptr(SocketException("secret refused", 111)), "socketError", "socketFailure", "111"},
        Case{"Argument", std::make_exception_ptr(std::invalid_argument("secret")), "argumentError", "unclassified", "unavailable"},
        Case{"Memory", std::make_exception_ptr(std::bad_alloc()), "outOfMemoryError", "outOfMemory", "unavailable"},
        Case{"Spawn", std::make_exception_ptr(lumvale::P2PWorkerSpawnError("secret")), "workerStartError", "unclassified",
             "unavailable"},
        Case{"RemoteBadState", std::make_exception_ptr(lumvale::P2PRemoteError("Bad state: secret")), "stateError",
             "invalidState", "unavailable"},
        Case{"RemoteInvalidArgument", std::make_exception_ptr(lumvale::P2PRemoteError("Invalid argument(s): secret")),
             "argumentError", "unclassified", "unavailable"},
        Case{"RemoteNamedKind", std::make_exception_ptr(lumvale::P2PRemoteError("formatError: secret")), "formatError",
             "unclassified", "unavailable"},
        Case{"RemoteUnsendable", std::make_exception_ptr(lumvale::P2PRemoteError("secret unsendable object")),
             "remoteError", "unsendableArgument", "unavailable"},
        Case{"RemoteTypeCast", std::make_exception_ptr(lumvale::P2PRemoteError("secret is not a subtype of int")),
             "remoteError", "typeMismatch", "unavailable"},
        Case{"Other", std::make_exception_ptr(std::runtime_error("secret")), "remoteError", "unclassified", "unavailable"}),
    [](const auto& info) { return std::string(info.param.name); });

// The hash covers 8192 of the 20000 characters and is cut to 12 hex digits, while errorChars still
// gives the full length. Two long texts that differ only after the first 8192 characters share a
// hash.
TEST(P2PWorkerErrorDiagnostic, HashesTheFirst8192CharactersAndCountsAll) {
    const std::string text(20000, 'a');
    const std::string fragment = p2pWorkerErrorDiagnostic(std::make_exception_ptr(lumvale::P2PRemoteError(text)));
    EXPECT_EQ(field(fragment, "errorHash"), text_util::sha256Hex(text.substr(0, 8192)).substr(0, 12));
    EXPECT_EQ(field(fragment, "errorChars"), "20000");
}

TEST(P2PWorkerErrorDiagnostic, ListsAtMostSixFrameLocationsInOrder) {
    std::string stack = "Stack:\n";
    for (int i = 0; i < 8; ++i) {
        stack += "#" + std::to_string(i) + "      frame" + std::to_string(i) + " (file:///src/a" + std::to_string(i) +
                 ".cpp:" + std::to_string(10 + i) + ":3)\n";
    }
    stack += "not a frame x.cpp:1\n";
    const std::string fragment =
        p2pWorkerErrorDiagnostic(std::make_exception_ptr(std::runtime_error("x")), stack);
    EXPECT_EQ(field(fragment, "stackLocations"), "a0.cpp:10:3,a1.cpp:11:3,a2.cpp:12:3,a3.cpp:13:3,a4.cpp:14:3,a5.cpp:15:3");
    // A null error is accepted beside a stack. This frame has its number before the "#" and no
    // column, and still gives file and line.
    EXPECT_EQ(field(p2pWorkerErrorDiagnostic(nullptr, " 0# main at /x/b.cpp:7\n"), "stackLocations"), "b.cpp:7");
    EXPECT_EQ(field(p2pWorkerErrorDiagnostic(nullptr, "#0 no location here\n"), "stackLocations"), "unavailable");
}

TEST(P2PWorkerErrorDiagnostic, FieldsComeInOrder) {
    const std::string fragment = p2pWorkerErrorDiagnostic(std::make_exception_ptr(std::runtime_error("x")));
    // The first check ends at "errorHash=" and the second begins after the hash, so the order is
    // fixed without writing out the hash itself. The message "x" gives errorChars=1.
    EXPECT_EQ(fragment.rfind("errorType=remoteError errorSummary=unclassified errorHash=", 0), 0u) << fragment;
    EXPECT_NE(fragment.find(" osErrorCode=unavailable errorChars=1 stackLocations=unavailable"), std::string::npos);
}

}  // namespace
