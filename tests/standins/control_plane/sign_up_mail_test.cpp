// The stand-in's sign-up: the code mailed to an address without an account, and the
// registration it allows; both paths refuse requests without the client and web origin.
#include "standins/control_plane/account_mail.h"
#include "standins/control_plane/control_plane_standin.h"
#include "standins/control_plane/in_memory_control_plane.h"

#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using base::Json;

// Exercises registration by mailed code against an in-memory control plane that starts with one
// account, ann. Free functions build requests that are meant to be accepted, and the tests spoil
// one part at a time to see which answer code comes back. mailedCode links the steps: it asks for
// a code and reads it from the plane's mailbox, and the registration must then carry that code
// together with the same address.
constexpr const char* kOrigin = "https://www.site.test";

RecordedRequest withOrigin(RecordedRequest request) {
    // Replaces the whole header list instead of adding to it, so headers set earlier on the
    // request are dropped.
    request.headers = {{"Origin", kOrigin}, {"Referer", kOrigin}};
    return request;
}

RecordedRequest sendCode(const std::string& email) {
    return withOrigin({.method = "POST",
                       .path = "/cloud-basic/cloud/v2/user/auth/send",
                       .query = {{"email", email}, {"appId", "4"}, {"clientId", "oxVexDesktop"}}});
}

Json registration(const std::string& code) {
    return {{"name", "newbie"},  {"password", "Secret-pass1"}, {"rePassword", "Secret-pass1"},
            {"email", "new@b.test"}, {"verificationCode", code},  {"appId", 4},
            {"phone", ""},           {"phonecode", ""},            {"clientId", "oxVexDesktop"}};
}

RecordedRequest registerWith(const Json& body) {
    return withOrigin({.method = "POST",
                       .path = "/cloud-basic/cloud/v2/user/register",
                       .body = QByteArray::fromStdString(body.dump()),
                       .contentType = "application/json"});
}

class SignUpMailTest : public ::testing::Test {
protected:
    SignUpMailTest() { plane.addAccount({.id = "u-1", .username = "ann", .email = "ann@b.test", .password = "pw"}); }
    std::string mailedCode(const std::string& address) {
        // Sending has to come before reading, since the send is what puts the code in the mailbox.
        // When nothing was mailed the result is an empty string, which the length check of 6 in
        // the first test catches.
        EXPECT_EQ(plane.handle(sendCode(address))->code, 0);
        return plane.mailbox().latestCode(address, kSignUpMailKind).value_or("");
    }

    base::ScopedFakeClock clock;
    InMemoryControlPlane plane{nullptr};
};

TEST_F(SignUpMailTest, TheLastMailedCodeRegistersTheAccountOnce) {
    const std::string first = mailedCode("new@b.test");
    const std::string code = mailedCode("new@b.test");
    ASSERT_EQ(code.size(), 6u);
    // Two codes can come out equal by chance. The first would then still be valid and register the
    // account, so the refusal is checked only when they differ.
    if (first != code) {
        EXPECT_EQ(plane.handle(registerWith(registration(first)))->code, -2009) << "a replaced code";
    }
    // Succeeds after the refused attempt above, so a wrong code does not spend the current one.
    EXPECT_EQ(plane.handle(registerWith(registration(code)))->code, 0);
    EXPECT_EQ(plane.accounts().at("newbie").email, "new@b.test");
    EXPECT_EQ(plane.accounts().at("newbie").password, "Secret-pass1");
    // Of the possible reasons to refuse the repeat, the taken name is the one reported: -2003, not
    // the -2009 of a bad code.
    EXPECT_EQ(plane.handle(registerWith(registration(code)))->code, -2003) << "the name is taken now";
    EXPECT_EQ(plane.handle(sendCode("new@b.test"))->code, -2006) << "the address has an account now";
}

// A registration changed in one way from a good one, and the stand-in's answer.
struct Refusal {
    // Becomes the last part of the test's name, so it must be unique in the list and hold just
    // letters, digits and underscores.
    const char* name;
    // A function instead of a finished request, because the code is mailed while the test runs,
    // after the parameter list has been built.
    std::function<RecordedRequest(const std::string& code)> request;
    std::int64_t code;
};

class SignUpRefusalTest : public SignUpMailTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SignUpRefusalTest, LeavesTheAccountsAsTheyWere) {
    // A valid code is mailed first, so the refusal comes from the change in the request and not
    // from the lack of a code.
    const std::string code = mailedCode("new@b.test");
    EXPECT_EQ(plane.handle(GetParam().request(code))->code, GetParam().code);
    EXPECT_FALSE(plane.accounts().contains("newbie"));
}

Json changed(Json body, const std::string& key, Json value) {
    // body is a copy, so the caller's value stays as it was and calls can be nested to change two
    // fields.
    body[key] = std::move(value);
    return body;
}

// The wrong_code case sends 000000 unless that is the mailed code, and 111111 if it is, so it
// cannot hit the right code by chance.
INSTANTIATE_TEST_SUITE_P(
    Registrations, SignUpRefusalTest,
    ::testing::Values(
        Refusal{"no_client_id",
                [](const std::string& c) {
                    Json body = registration(c);
                    body.erase("clientId");
                    return registerWith(body);
                },
                40000001},
        Refusal{"no_web_origin",
                [](const std::string& c) {
                    RecordedRequest request = registerWith(registration(c));
                    request.headers.clear();
                    return request;
                },
                40000001},
        Refusal{"wrong_code", [](const std::string& c) { return registerWith(registration(c == "000000" ? "111111" : "000000")); },
                -2009},
        Refusal{"code_of_another_address",
                [](const std::string& c) { return registerWith(changed(registration(c), "email", "other@b.test")); },
                -2009},
        Refusal{"name_too_short", [](const std::string& c) { return registerWith(changed(registration(c), "name", "nwb")); },
                40000001},
        Refusal{"password_of_one_kind",
                [](const std::string& c) {
                    // Both password fields change together, so the refusal cannot come from a
                    // differing confirmation. The 11 characters are lower-case letters throughout.
                    return registerWith(changed(changed(registration(c), "password", "abcdefghijk"), "rePassword",
                                                "abcdefghijk"));
                },
                40000001},
        Refusal{"confirmation_differs",
                [](const std::string& c) { return registerWith(changed(registration(c), "rePassword", "Secret-pass2")); },
                40000001}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignUpMailTest, ACodeGoesOnlyToANewAddressOfAClientWithItsOrigin) {
    EXPECT_EQ(plane.handle(sendCode("ann@b.test"))->code, -2006);
    RecordedRequest bare = sendCode("new@b.test");
    bare.headers.clear();
    EXPECT_EQ(plane.handle(bare)->code, 40000001);
    // Covers both refusals above: neither the address with an account nor the request without
    // headers led to a mail.
    EXPECT_TRUE(plane.mailbox().messages().empty());
}

}  // namespace
