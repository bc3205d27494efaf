// The stand-in's second step, on its records: a challenge passes only with the code
// last mailed to its account, once, within its lifetime.
#include "standins/control_plane/control_plane_standin.h"
#include "standins/control_plane/in_memory_control_plane.h"

#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

namespace {

using base::Json;
using namespace std::chrono_literals;

// Signs in to an account with two-step verification and tries challenge tokens against mailed
// codes. challenge() sends the password and gets a token with the answer -2010, mailCode() has a
// code mailed to the account and reads it from the mailbox, and check() submits a token and a code
// together. The two come from separate requests, so the test can pair a good one with a bad one.
RecordedRequest jsonPost(const std::string& path, const Json& body) {
    return RecordedRequest{.method = "POST", .path = path, .body = QByteArray::fromStdString(body.dump()),
                           .contentType = "application/json"};
}

class TwoStepSignInTest : public ::testing::Test {
protected:
    TwoStepSignInTest() {
        plane.addAccount({.id = "u-1", .username = "ann", .email = "ann@b.test", .password = "pw-123456",
                          .twoStepVerification = true});
    }
    // Signs in with the password and answers the challenge token.
    std::string challenge() {
        const ScriptedReply reply = *plane.handle(RecordedRequest{
            .method = "POST", .path = "/cloud-basic/cloud/v2/auth/login",
            .body = "name=ann&password=pw-123456&deviceId=d&loginType=oxVexDesktop",
            .contentType = "application/x-www-form-urlencoded"});
        // Parsed from the raw body, where msg is an object with the email and the username. A
        // reply without a raw body is read as an empty object.
        const Json body = Json::parse(reply.rawBody.value_or("{}").toStdString());
        EXPECT_EQ(body["code"], -2010);
        EXPECT_EQ(body["msg"], (Json{{"email", "ann@b.test"}, {"username", "ann"}}));
        return body.value("info", "");
    }
    std::string mailCode() {
        // The request names the user and no challenge token, so a code is asked for the account as
        // a whole.
        RecordedRequest send{.method = "POST", .path = "/cloud-api/cloud/send/email", .query = {{"username", "ann"}}};
        EXPECT_EQ(plane.handle(send)->code, 0);
        return plane.mailbox().latestCode("ann@b.test", TwoStepVerification::kMailKind).value_or("");
    }
    std::int64_t check(const std::string& token, const std::string& code) {
        return plane.handle(jsonPost("/cloud-basic/cloud/v2/user/check", {{"token", token}, {"code", code}}))->code;
    }

    base::ScopedFakeClock clock;
    InMemoryControlPlane plane{nullptr};
};

TEST_F(TwoStepSignInTest, OnlyTheLastMailedCodePassesOnceWithinTheChallengesLife) {
    const std::string token = challenge();
    EXPECT_EQ(check(token, "000000"), -2011) << "no code was mailed yet";
    const std::string first = mailCode();
    const std::string second = mailCode();
    ASSERT_EQ(second.size(), 6u);
    // Equal codes are possible by chance, and the first would then pass and use up the challenge.
    if (first != second) { EXPECT_EQ(check(token, first), -2011) << "a replaced code"; }
    // The code is the current one, so the unknown token is what fails here.
    EXPECT_EQ(check("2fa-unknown", second), -2011);
    // The wrong codes tried on this token before have not used it up.
    EXPECT_EQ(check(token, second), 0);
    EXPECT_EQ(check(token, second), -2011) << "the challenge is used up";

    const std::string late = challenge();
    const std::string code = mailCode();
    (*clock).advance(TwoStepVerification::kChallengeLifetime);
    // The clock moved by exactly the lifetime, so a challenge of just that age already counts as
    // expired.
    EXPECT_EQ(check(late, code), -2011) << "the challenge expired";
    // Two mails for the first challenge and one for the late one; signing in and checking send
    // none.
    EXPECT_EQ(plane.mailbox().messages().size(), 3u);
}

}  // namespace
