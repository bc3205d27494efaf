/*
 * Pins down what LoganFileSanitizer hides in log text, by comparing its output with exact expected
 * strings. Single messages go through sanitizeForLog with their record type, which selects the
 * rules for HTTP exchanges or for tunnel output. Whole logs go through sanitizeStoredLog, which
 * must first find where each record begins and then mask it by the type in its own heading. One
 * test in between checks the short names given to exception types.
 */
#include "app/utils/logan/logan_file_sanitizer.h"

#include "app/utils/logan/logan_error_type.h"
#include "app/utils/logan/logan_json.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace lumvale;

namespace {

std::string network(const std::string& message) { return LoganFileSanitizer::sanitizeForLog(message, LoganLogType::network); }
std::string awg(const std::string& message) { return LoganFileSanitizer::sanitizeForLog(message, LoganLogType::awg); }

// The first 12 hex digits, or 6 bytes, of the SHA-256 of the text's UTF-8 bytes: the form in which
// omitted configuration is identified in the output.
std::string hash12(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().left(12).toStdString();
}

// ---- Network records ----

TEST(NetworkRecord, AnAcceptedHttpEventKeepsOnlyItsAllowListedForm) {
    // The host is not on the list, so it disappears without a marker. The unknown event below
    // keeps all its members and has just the address masked.
    EXPECT_EQ(network(R"({"schemaVersion":1,"event":"http_error","errorType":"dnsError","host":"api.example.com"})"),
              R"({"schemaVersion":1,"event":"http_error","errorType":"dnsError"})");
    // Anything else is masked as text.
    EXPECT_EQ(network(R"({"schemaVersion":1,"event":"nope","email":"bob@example.com"})"),
              R"({"schemaVersion":1,"event":"nope","email":"b***@example.com"})");
}

// A sign-in exchange in the older HTTP text layout: one block with both bodies.
const std::string kLoginBlock =
    "*** Response ***\n"
    "uri: https://api.example.com/cloud-basic/cloud/v2/auth/login?lang=en\n"
    "method: POST\n"
    "headers:\n"
    " content-type: application/json; charset=utf-8\n"
    " Authorization: Bearer abc\n"
    " X-Device-Id: dev-1\n"
    "\n"
    "Request Data:\n"
    R"({"email":"bob@example.com","password":"pw","code":"123456","deviceInfo":{"name":"PC","token":"t"}})" "\n"
    "statusCode: 200\n"
    "Response Data:\n"
    R"({"code":0,"msg":"ok","info":{"token":"user-token","userId":7}})";

// The two bodies follow different rules. In the request, members are masked one by one, so
// deviceInfo keeps its name and loses its token. In the reply, info is replaced whole, and the
// userId goes with it. The member "code" is hidden in the request, where it is the text "123456",
// and stays in the reply, where it is the number 0.
TEST(NetworkRecord, SignInReplyLosesItsInfoWhileTheRequestIsMaskedByKeys) {
    EXPECT_EQ(network(kLoginBlock),
              "*** Response ***\n"
              "uri: https://api.example.com/cloud-basic/cloud/v2/auth/login?lang=en\n"
              "method: POST\n"
              "headers:\n"
              " content-type: application/json; charset=utf-8\n"
              " Authorization: <redacted>\n"
              " X-Device-Id: dev-1\n"
              "\n"
              "Request Data:\n"
              R"({"email":"b***@example.com","password":"<redacted>","code":"<redacted>","deviceInfo":{"name":"PC","token":"<redacted>"}})" "\n"
              "statusCode: 200\n"
              "Response Data:\n"
              R"({"code":0,"msg":"ok","info":"<redacted>"})");
}

// The client key keeps its first three and last three characters, so records of one client can
// still be matched, while the one-time code goes entirely.
TEST(NetworkRecord, TheClientKeyAndOneTimeCodesOfARequestAreMasked) {
    EXPECT_EQ(network("*** HTTP Request ***\ninterface: /cloud-basic/cloud/v2/auth/guest\nmethod: POST\nbody:\n"
                      R"({"clientKey":"5f2c9a7e1b344d8e","otp":"123456"})"),
              "*** HTTP Request ***\ninterface: /cloud-basic/cloud/v2/auth/guest\nmethod: POST\nbody:\n"
              R"({"clientKey":"5f2***d8e","otp":"<redacted>"})");
}

TEST(NetworkRecord, ReplyInfoStaysForOtherPathsOnly) {
    // The same reply layout under a path that hands out no token: info stays, and masking by key
    // still hides the middle three bytes of the MAC address.
    const std::string reply = "Response Data:\n" R"({"code":0,"info":{"deviceName":"PC","mac":"AA:BB:CC:DD:EE:FF"}})";
    EXPECT_EQ(network("uri: https://h/inc/m-lumvale/device/v1/list\n" + reply),
              "uri: https://h/inc/m-lumvale/device/v1/list\nResponse Data:\n"
              R"({"code":0,"info":{"deviceName":"PC","mac":"AA:BB:**:**:**:FF"}})");
    // The other token replies are treated like the password sign-in.
    EXPECT_EQ(network("uri: /cloud-basic/cloud/v2/oauth/bind\nResponse Text:\n" R"({"code":"0","info":"tok"})"),
              "uri: /cloud-basic/cloud/v2/oauth/bind\nResponse Text:\n" R"({"code":"<redacted>","info":"<redacted>"})");
    // Whatever the code: a -2010 carries the two-factor challenge token there.
    EXPECT_EQ(network("uri: /cloud-basic/cloud/v2/auth/login\nResponse Data:\n" R"({"code":-2010,"info":"2fa-token"})"),
              "uri: /cloud-basic/cloud/v2/auth/login\nResponse Data:\n" R"({"code":-2010,"info":"<redacted>"})");
    // A failed call, with code 1 and a plain reason in info, is treated no differently: the path
    // decides, not the content.
    EXPECT_EQ(network("uri: /cloud-basic/cloud/v2/user/check\nResponse Data:\n" R"({"code":1,"info":"why"})"),
              "uri: /cloud-basic/cloud/v2/user/check\nResponse Data:\n" R"({"code":1,"info":"<redacted>"})");
}

TEST(NetworkRecord, BodiesThatAreNotJsonBecomeALengthMarker) {
    // bodyLength counts characters, not bytes: this body has 13 characters in 17 bytes, and its
    // last one would count twice in UTF-16. The content type is taken out of its list brackets and
    // quotes.
    EXPECT_EQ(network("content-type: [\"text/plain\"]\nRequest Data:\nhello w\xC3\xB6rld \xF0\x9F\x98\x80\nstatusCode: 200\n"),
              "content-type: [\"text/plain\"]\nRequest Data:\n"
              "textBodyOmitted=true contentType: text/plain bodyLength: 13\nstatusCode: 200\n");
    // The 14 characters are the markup alone. The line breaks after the body are neither counted
    // nor removed, and the CRLF after the label stays.
    EXPECT_EQ(network("Response Text:\r\n<html>x</html>\n\n"),
              "Response Text:\r\ntextBodyOmitted=true contentType: unknown bodyLength: 14\n\n");
    // A marker already in place is left alone, so masking a text twice does not replace the first
    // length with the marker's own.
    EXPECT_EQ(network("Response Data:\ntextBodyOmitted=true contentType: x bodyLength: 3\n"),
              "Response Data:\ntextBodyOmitted=true contentType: x bodyLength: 3\n");
    // A blank body has nothing to hide and gets no marker.
    EXPECT_EQ(network("Response Data:\n   \n"), "Response Data:\n   \n");
}

TEST(NetworkRecord, ContentTypeCopiedIntoEveryMarkerIsBounded) {
    // The message is 1865 characters long: a header line of 1015 and 50 bodies of 17 with their
    // labels.
    std::string message = "content-type: " + std::string(1000, 'a') + "\n";
    for (int i = 0; i < 50; ++i) message += "Response Text:\nx\n";
    const std::string out = network(message);
    EXPECT_NE(out.find("contentType: " + std::string(128, 'a') + " bodyLength: 1"), std::string::npos);
    // The trailing space matters: the header line itself still holds 1000 letters, but a line
    // break follows them.
    EXPECT_EQ(out.find(std::string(129, 'a') + " "), std::string::npos);
    // Each marker adds 175 characters here, within the 200 allowed. Copying the whole content type
    // 50 times would add more than 50000.
    EXPECT_LT(out.size(), message.size() + 50 * 200);
}

// The whole value goes, not just a part such as the "b" in "a=b", while the indentation and the
// header's name stay readable.
TEST(NetworkRecord, HeaderLinesOfFullMaskNamesAreRedacted) {
    EXPECT_EQ(network("headers:\n  Cookie: a=b\n  x-api-key: k\n  Accept: */*\n  X-State: s\nbody"),
              "headers:\n  Cookie: <redacted>\n  x-api-key: <redacted>\n  Accept: */*\n  X-State: s\nbody");
}

// ---- Tunnel records ----

TEST(AwgRecord, ConfigurationInJsonIsReplacedByItsDigest) {
    // In this raw string the \n are two characters each, as in JSON text. The digest and the count
    // cover the member as written, from the quote before its name to the quote after its value,
    // with the space after the colon: 49 characters.
    const std::string member = R"("uapiConfig": "private_key=abc\npublic_key=def\n")";
    EXPECT_EQ(awg("start {" + member + ",\"n\":1}"),
              R"(start {"uapiConfig":"<omitted>","uapiHash":")" + hash12(member) + R"(","uapiChars":)" +
                  std::to_string(member.size()) + R"(,"n":1})");
    // A configuration longer than the matcher's stack could follow character by character.
    const std::string longMember = R"("uapiConfig":")" + std::string(200000, 'k') + R"(\n")";
    EXPECT_EQ(awg(longMember), R"("uapiConfig":"<omitted>","uapiHash":")" + hash12(longMember) +
                                   R"(","uapiChars":)" + std::to_string(longMember.size()));
}

TEST(AwgRecord, UapiLinesAreSummarisedFromTwoLinesOn) {
    const std::string lines = "public_key=abcdef\nendpoint=1.2.3.4:51820\r\nallowed_ip=10.0.0.0/24";
    // The digest covers the three lines with their own line breaks, including the CR and the break
    // before "done", which is why a "\n" is added to the hashed text. The output still has a break
    // there.
    EXPECT_EQ(awg("apply\n" + lines + "\ndone"),
              "apply\nuapiOmitted=true uapiHash=" + hash12(lines + "\n") + " fieldCount=3\ndone");
    // A single line is not summarised but masked by key, keeping the first eight and last six
    // characters of the public key.
    EXPECT_EQ(awg("public_key=abcdef0123456789abcdef"), "public_key=abcdef01***abcdef");
    // No line that begins "public_key=": nothing is summarised.
    EXPECT_EQ(awg("endpoint=host.example.com:1\nlisten_port=5"), "endpoint=hos***com:1\nlisten_port=5");
}

// The public key keeps its first eight and last six characters, and the endpoint loses its last
// octet but not its port. No further break follows preshared_key, so its value runs to the end and
// takes the closing quote and ", next)" with it.
TEST(AwgRecord, EscapedUapiValuesAreMaskedByKey) {
    // Inside JSON text the lines are joined by the two characters backslash and "n"; a value
    // runs to the next such break, a real one, or the end.
    EXPECT_EQ(awg(R"(cfg "x\npublic_key=ABCDEFGHIJKLMNOPQRST\nendpoint=10.1.2.3:51820\npreshared_key=abc", next)"),
              R"(cfg "x\npublic_key=ABCDEFGH***OPQRST\nendpoint=10.1.2.*:51820\npreshared_key=<redacted>)");
    // The key is also recognised with spaces round the equals sign, in other letter case and with
    // a hyphen. Here the break is a real CRLF, which ends the first value and is kept.
    EXPECT_EQ(awg("private_key = k1\r\nPrivate-Key=k2"), "private_key = <redacted>\r\nPrivate-Key=<redacted>");
}

TEST(AwgRecord, ValidP2pProtocolAddressesStayInClear) {
    // publicIPChars=11 is the length of 203.0.113.7. The address after "from" is outside the
    // protocol fields, so it loses its last octet even in a record whose field stays in clear.
    const std::string record =
        R"(P2P TCP event=protocol direction=response requestId=12 expectedApi=/get/network/ack publicIPPresent=true )"
        R"(publicIPType=string publicIPValue="203.0.113.7" publicIPHash=0123456789abcdef publicIPChars=11 from 198.51.100.9)";
    EXPECT_EQ(awg(record),
              R"(P2P TCP event=protocol direction=response requestId=12 expectedApi=/get/network/ack publicIPPresent=true )"
              R"(publicIPType=string publicIPValue="203.0.113.7" publicIPHash=0123456789abcdef publicIPChars=11 from 198.51.100.*)");
    // The length of 13 fits the value, but 999 is no octet, so the value is not an address and
    // gets the ordinary masking.
    const std::string invalid =
        R"(P2P TCP event=protocol direction=request requestId=1 expectedApi=other ipPresent=true ipType=string )"
        R"(ipValue="203.0.113.999" ipHash=0123456789abcdef ipChars=13)";
    EXPECT_NE(awg(invalid).find(R"(ipValue="203.0.113.*")"), std::string::npos);
    // The same record of another type is masked like any text.
    std::string masked = awg(record);
    // Builds the expected text from the tunnel result by hiding the one address that was left in
    // clear; 11 is its length.
    masked.replace(masked.find("203.0.113.7"), 11, "203.0.113.*");
    EXPECT_EQ(LoganFileSanitizer::sanitizeForLog(record), masked);
}

// ---- Failures and stored logs ----

TEST(RecordMasking, FailureTypesHaveReadableNames) {
    // The name is taken from the exception being handled, so the call has to stand inside the
    // catch block. The expected names come without their namespace.
    try {
        throw logan_json::NestingTooDeep();
    } catch (...) {
        EXPECT_EQ(logan_error_type::currentExceptionTypeName(), "NestingTooDeep");
    }
    try {
        throw std::bad_alloc();
    } catch (...) {
        EXPECT_EQ(logan_error_type::currentExceptionTypeName(), "bad_alloc");
    }
}

TEST(StoredLog, IsMaskedRecordByRecord) {
    // Four records, although five lines begin with a stamp: the one at 09:00:03 is the body under
    // "Request Data:" and becomes a marker with its full length of 72. The HTTP event loses its
    // token member altogether, whereas the token in the last record's continuation line is
    // redacted in place. That line belongs to the AWG record, but its address is not a protocol
    // field and is masked.
    const std::string stored =
        "[2024-05-14 09:00:00] [CODE] [App] user bob@example.com from 10.1.2.3\n"
        "[2024-05-14 09:00:01] [NETWORK] [HTTP] {\"schemaVersion\":1,\"event\":\"http_result\",\"token\":\"t\"}\n"
        "[2024-05-14 09:00:02] [NETWORK] [HTTP] *** Request ***\n"
        "uri: https://h/cloud-basic/cloud/v2/auth/login\n"
        "Request Data:\n"
        "[2024-05-14 09:00:03] [CODE] a body that looks like a record password=pw\n"
        "Response Data:\n"
        "{\"code\":0,\"info\":\"tok\"}\n"
        "[2024-05-14 09:00:04] [AWG] [p2p_runtime] P2P TCP event=protocol direction=response requestId=3 "
        "expectedApi=/request/ping serverIPv6Present=true serverIPv6Type=string serverIPv6Value=\"2001:db8::1\" "
        "serverIPv6Hash=0123456789abcdef serverIPv6Chars=11\n"
        "  continuation 2001:db8:0:1::5 token=abc";
    EXPECT_EQ(LoganFileSanitizer::sanitizeStoredLog(stored),
              "[2024-05-14 09:00:00] [CODE] [App] user b***@example.com from 10.1.2.*\n"
              "[2024-05-14 09:00:01] [NETWORK] [HTTP] {\"schemaVersion\":1,\"event\":\"http_result\"}\n"
              "[2024-05-14 09:00:02] [NETWORK] [HTTP] *** Request ***\n"
              "uri: https://h/cloud-basic/cloud/v2/auth/login\n"
              "Request Data:\n"
              "textBodyOmitted=true contentType: unknown bodyLength: 72\n"
              "Response Data:\n"
              "{\"code\":0,\"info\":\"<redacted>\"}\n"
              "[2024-05-14 09:00:04] [AWG] [p2p_runtime] P2P TCP event=protocol direction=response requestId=3 "
              "expectedApi=/request/ping serverIPv6Present=true serverIPv6Type=string serverIPv6Value=\"2001:db8::1\" "
              "serverIPv6Hash=0123456789abcdef serverIPv6Chars=11\n"
              "  continuation 2001:db8:0:1::* token=<redacted>");
}

// A record begins at a stamp and "[" right after a line terminator of any kind; the HTTP
// event that then begins a record is reduced to its allow-listed form.
TEST(StoredLog, RecordsBeginOnlyAtAStampAfterALineTerminator) {
    // "x" is on no allow list, so whether it survives tells if the event was taken as the start of
    // an HTTP record or as text inside the CODE record before it.
    const std::string event = R"({"schemaVersion":1,"event":"http_result","x":1})";
    const struct {
        const char* name;
        std::string before;
        std::string stamp;
        // Whether the second stamp is expected to begin a record.
        bool begins;
    } cases[] = {
        {"after LF", "\n", "[2024-05-14 09:00:01] ", true},
        {"after a lone CR", "\r", "[2024-05-14 09:00:01] ", true},
        {"after a line separator", "\u2028", "[2024-05-14 09:00:01] ", true},
        {"inside a line", " x ", "[2024-05-14 09:00:01] ", false},
        {"stamp with a short field", "\n", "[2024-05-14 09:00:1] ", false},
    };
    for (const auto& c : cases) {
        const std::string head = "[2024-05-14 09:00:00] [CODE] [A] a" + c.before + c.stamp + "[NETWORK] [HTTP] ";
        const std::string masked = LoganFileSanitizer::sanitizeStoredLog(head + event);
        // Compares two truth values, so a stamp that must not begin a record fails the test if the
        // event is reduced all the same.
        EXPECT_EQ(masked == head + R"({"schemaVersion":1,"event":"http_result"})", c.begins) << c.name << ": " << masked;
        EXPECT_EQ(masked.find(R"("x":1)") == std::string::npos, c.begins) << c.name;
    }
}

// Lines that look like records but stand right after a body's label are bodies: they stay in
// the record that holds them, however many there are, and the last record's too.
TEST(StoredLog, RecordLikeBodiesStayInTheirRecords) {
    // A label covers the one line right after it. The line at 09:00:02 is therefore a body, while
    // the one at 09:00:03 begins a record, whose own "Response Data:" then claims the final line.
    const std::string stored =
        "[2024-05-14 09:00:00] [ERROR] [Net] *** HttpError ***\n"
        "Request Data:\r\n"
        "[2024-05-14 09:00:01] [CODE] first body token=abc\n"
        "Response Text:\n"
        "[2024-05-14 09:00:02] [AWG] second body\n"
        "[2024-05-14 09:00:03] [CODE] [App] mail bob@example.com\n"
        "Response Data:\n"
        "[2024-05-14 09:00:04] [NETWORK] last body";
    // The lengths 49, 39 and 41 count each body line from its stamp to its last character, without
    // the line break; the final body has none. In the second text below, the 61 are two stretches
    // of 30 characters and the line separator between them.
    EXPECT_EQ(LoganFileSanitizer::sanitizeStoredLog(stored),
              "[2024-05-14 09:00:00] [ERROR] [Net] *** HttpError ***\n"
              "Request Data:\r\n"
              "textBodyOmitted=true contentType: unknown bodyLength: 49\n"
              "Response Text:\n"
              "textBodyOmitted=true contentType: unknown bodyLength: 39\n"
              "[2024-05-14 09:00:03] [CODE] [App] mail b***@example.com\n"
              "Response Data:\n"
              "textBodyOmitted=true contentType: unknown bodyLength: 41");
    // A stamp after a line separator inside such a line begins no record either: the line
    // goes whole, once.
    EXPECT_EQ(LoganFileSanitizer::sanitizeStoredLog("[2024-05-14 09:00:00] [ERROR] [Net] x\nResponse Text:\n"
                                                    "[2024-05-14 09:00:01] [CODE] a\u2028[2024-05-14 09:00:02] [CODE] b\n"
                                                    "[2024-05-14 09:00:03] [CODE] c"),
              "[2024-05-14 09:00:00] [ERROR] [Net] x\nResponse Text:\n"
              "textBodyOmitted=true contentType: unknown bodyLength: 61\n"
              "[2024-05-14 09:00:03] [CODE] c");
}

// The records are of type ERROR, so the body rules can't depend on the NETWORK type. The 23
// characters of the body go as a whole, where ordinary text would keep a masked form of the
// address.
TEST(StoredLog, FindsHttpBlocksByTheirMarkers) {
    for (const std::string heading : {"*** HttpError ***", "*** Response ***", "*** Request ***"}) {
        EXPECT_EQ(LoganFileSanitizer::sanitizeStoredLog("[2024-05-14 09:00:00] [ERROR] [Net] " + heading +
                                                        "\nResponse Text:\nbody of bob@example.com\n"),
                  "[2024-05-14 09:00:00] [ERROR] [Net] " + heading +
                      "\nResponse Text:\ntextBodyOmitted=true contentType: unknown bodyLength: 23\n")
            << heading;
    }
}

}  // namespace
