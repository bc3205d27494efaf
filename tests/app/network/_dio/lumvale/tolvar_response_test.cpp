/*
 * Checks how a control-plane reply, or the transport error that came in its place, turns into an
 * envelope holding a code, a message, optional typed data and the raw reply. The success tests
 * wrap a JSON body with replyOf, feed it to handleOnSuccess through read and look at what comes
 * back, while the error tests call handleOnError directly. Code -999 marks a reply that could not
 * be read. Code 0 is also the starting value, so a zero code proves success only together with a
 * reply of status 200.
 */
#include "app/network/_dio/lumvale/tolvar_response.h"

#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

HttpResponse replyOf(base::Json data, int status = 200) {
    HttpResponse response;
    response.statusCode = status;
    response.data = std::move(data);
    return response;
}

// Returns the envelope as its base type, so the tests see what a holder of a plain BaseResponse
// sees after the concrete reader is gone.
template <class T>
BaseResponse<T> read(base::Json data, int status = 200) {
    TolvarResponse<T> envelope;
    envelope.handleOnSuccess(replyOf(std::move(data), status));
    return envelope;
}

// The code must be a JSON integer and msg must be text, or the whole envelope counts as
// unreadable: 0.0 and "0" both give -999. A non-zero code whose msg is an object is the exception,
// since the code still tells the caller what was refused; it survives with an empty msg.
TEST(TolvarResponse, ReadsOnlyWellFormedEnvelopes) {
    struct Case {
        const char* name;
        base::Json body;
        std::int64_t code;
        std::string msg;
        bool hasData;
    };
    const Case cases[] = {
        {"success", {{"code", 0}, {"msg", "ok"}, {"info", {{"a", 1}}}}, 0, "ok", true},
        {"business failure keeps no data", {{"code", 3}, {"msg", "no"}, {"info", 1}}, 3, "no", false},
        {"no msg", {{"code", 5}}, -999, "", false},
        {"code as text", {{"code", "0"}, {"msg", "ok"}}, -999, "", false},
        {"code as real", {{"code", 0.0}, {"msg", "ok"}}, -999, "", false},
        {"msg not text", {{"code", 0}, {"msg", 7}}, -999, "", false},
        {"refusal with an object for msg", {{"code", -2010}, {"msg", {{"email", "a@b.test"}}}}, -2010, "", false},
        {"success with an object for msg", {{"code", 0}, {"msg", {{"email", "a@b.test"}}}}, -999, "", false},
        {"text body", "plain words", -999, "", false},
        {"list body", base::Json::array({1, 2}), -999, "", false},
        {"no body", nullptr, -999, "", false},
        {"info absent", {{"code", 0}, {"msg", ""}}, 0, "", false},
    };
    for (const Case& c : cases) {
        // Reading into base::Json asks for no particular shape of info, so a -999 here comes from
        // the envelope's own fields.
        const auto envelope = read<base::Json>(c.body);
        EXPECT_EQ(envelope.code, c.code) << c.name;
        EXPECT_EQ(envelope.msg, c.msg) << c.name;
        EXPECT_EQ(envelope.data.has_value(), c.hasData) << c.name;
        // The raw reply stays attached even when its body was unreadable.
        ASSERT_TRUE(envelope.response) << c.name;
    }
}

TEST(TolvarResponse, SuccessNeedsStatus200AndCodeZero) {
    const base::Json ok = {{"code", 0}, {"msg", ""}, {"info", true}};
    EXPECT_TRUE(read<bool>(ok).successed());
    // Status and content are judged apart: a 201 reply still yields its data, so callers must ask
    // successed() and not infer success from data being present.
    const auto created = read<bool>(ok, 201);
    EXPECT_FALSE(created.successed());
    EXPECT_EQ(created.data, true) << "a 201 reply is read all the same";
    EXPECT_FALSE(read<bool>({{"code", 1}, {"msg", ""}}).successed());
    EXPECT_FALSE(BaseResponse<bool>().successed()) << "code 0 without a reply is no success";
}

// A payload of the wrong shape turns a reply with code 0 into -999 without data, but msg keeps the
// text that was sent.
TEST(TolvarResponse, PayloadsMapToTheRequestedTypeOrMakeTheReplyUnreadable) {
    const auto envelope = [](base::Json info) { return base::Json{{"code", 0}, {"msg", "ok"}, {"info", std::move(info)}}; };

    const auto notList = read<std::vector<NetworkConnectInfoM>>(envelope({{"networkId", "n"}}));
    EXPECT_EQ(notList.code, -999);
    EXPECT_EQ(notList.msg, "ok");
    EXPECT_FALSE(notList.data);
    // One element of the wrong kind spoils the whole list; no shortened list is returned.
    EXPECT_EQ(read<std::vector<NetworkConnectInfoM>>(envelope(base::Json::array({1}))).code, -999);
    EXPECT_EQ(read<NetworkScanSimpleInfo>(envelope("text")).code, -999);
    EXPECT_EQ(read<std::string>(envelope(5)).code, -999);
    EXPECT_EQ(read<VisitCodeInfo>(envelope(base::Json::array())).code, -999);

    EXPECT_EQ(read<VisitCodeInfo>(envelope(nullptr)).data, VisitCodeInfo{}) << "null reads as an empty result";
    // Null differs by type: a model becomes a default object, whereas a string has no value at
    // all.
    EXPECT_FALSE(read<std::string>(envelope(nullptr)).data);
    EXPECT_EQ(read<std::string>(envelope("tok")).data, "tok");
    const auto scan = read<NetworkScanSimpleInfo>(envelope({{"networkId", "n1"}, {"joined", true}}));
    ASSERT_TRUE(scan.data);
    EXPECT_EQ(scan.data->networkId, "n1");
    EXPECT_EQ(read<DeviceResourceListM>(envelope({{"list", base::Json::array()}})).code, 0);
}

class EnvelopeOfTransportError : public ::testing::Test {
protected:
    control_plane_test::EnglishTexts texts;
};

TEST_F(EnvelopeOfTransportError, MessageFollowsTheKind) {
    // The body carries code 9 so that the check for code 0 below shows that an error's reply is
    // not parsed.
    HttpResponse served = replyOf({{"code", 9}}, 502);
    struct Case {
        HttpErrorKind kind;
        std::optional<std::string> message;
        std::string msg;
    };
    // Timeouts and cancellation ignore the error's own message, so "slow" becomes "Connect
    // Timeout". A certificate error shows its message trimmed, and a blank one falls back to the
    // network text.
    const Case cases[] = {
        {HttpErrorKind::connectionTimeout, "slow", "Connect Timeout"},
        {HttpErrorKind::sendTimeout, std::nullopt, "Send Timeout"},
        {HttpErrorKind::receiveTimeout, std::nullopt, "Receive Timeout"},
        {HttpErrorKind::cancel, "gone", "Cancel Required"},
        {HttpErrorKind::connectionError, "refused", "Please check your network"},
        {HttpErrorKind::badCertificate, "  TLS handshake failed: wrong host \n", "TLS handshake failed: wrong host"},
        {HttpErrorKind::badCertificate, " ", "Please check your network"},
        {HttpErrorKind::unknown, "broken reply", "broken reply"},
        {HttpErrorKind::unknown, std::nullopt, "Please check your network"},
        {HttpErrorKind::replyTooLarge, "The reply was larger than the limit of 9 bytes.",
         "The reply was larger than the limit of 9 bytes."},
        {HttpErrorKind::badResponse, "failed", "status code:502"},
    };
    for (const Case& c : cases) {
        const HttpError error(c.kind, {}, c.message, nullptr,
                              c.kind == HttpErrorKind::badResponse ? std::optional(served) : std::nullopt);
        BaseResponse<base::Json> envelope;
        envelope.handleOnError(error, texts);
        EXPECT_EQ(envelope.msg, c.msg) << httpErrorKindName(c.kind);
        EXPECT_EQ(envelope.code, 0) << "a transport failure never reads a code";
        EXPECT_FALSE(envelope.successed());
    }
    // The client's own errors carry their text as the error, not as the message.
    BaseResponse<base::Json> own;
    own.handleOnError(HttpError::fromText(HttpErrorKind::unknown, {}, "error no response"), texts);
    EXPECT_EQ(own.msg, "Please check your network");
}

TEST(ResponseEnvelope, DescribesItselfForLogs) {
    BaseResponse<base::Json> ok;
    ok.response = replyOf(nullptr);
    // The log text quotes the raw body, which replyOf leaves unset because it fills in just the
    // status and the parsed data.
    ok.response->body = R"({"code":0})";
    EXPECT_EQ(ok.toString(), "*** BaseResponse ***\nresult: {\"code\":0}");

    TolvarResponse<base::Json> failed;
    failed.handleOnError(HttpError(HttpErrorKind::unknown, {}, "boom"), HeadlessShell());
    EXPECT_EQ(failed.toString(), "*** TolvarResponse ***\nerror: HttpError [unknown]: boom\nmessage: boom");
}

}  // namespace
