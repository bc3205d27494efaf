/*
 * Pins how a target typed as free text becomes the upload URI, and how that URI becomes the bytes
 * of the HTTP request head. Each table row goes through resolve() and, where a URI comes back, on
 * through text() and head(), so the three are checked as one chain. A last test hands head() a URI
 * of its own to check the encoding of the request line.
 */
#include "app/pages/connection/speed_test/speed_test_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

// An absent `uri` means the target must be refused; the test then returns early and `hostLine` is
// not read.
struct ResolveRow {
    const char* name;
    std::optional<std::string> raw;
    std::optional<std::string> uri;
    std::string hostLine;  // of the request head, for a resolved URI
};

class SpeedTestResolveUri : public testing::TestWithParam<ResolveRow> {};

TEST_P(SpeedTestResolveUri, GivesPort7890AndTheUploadPath) {
    std::vector<std::string> lines;
    const auto uri = speed_test_request::resolve(GetParam().raw, [&](const std::string& line) { lines.push_back(line); });
    // One line is logged whether the target resolves or not, so the count is checked before the
    // branch.
    ASSERT_EQ(lines.size(), 1u);
    if (!GetParam().uri) {
        EXPECT_EQ(uri, std::nullopt);
        return;
    }
    ASSERT_TRUE(uri);
    EXPECT_EQ(speed_test_request::text(*uri), *GetParam().uri);
    // "https" only shows in the URI: the request is plain HTTP all the same.
    EXPECT_EQ(speed_test_request::head(*uri, 150000000),
              QByteArray::fromStdString("POST /upload HTTP/1.1\r\n" + GetParam().hostLine +
                                        "\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                        "150000000\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SpeedTestResolveUri,
    testing::Values(
        ResolveRow{"Address", "10.0.0.1", "http://10.0.0.1:7890/upload", "Host: 10.0.0.1:7890"},
        ResolveRow{"PortReplaced", " 10.0.0.1:1234 ", "http://10.0.0.1:7890/upload", "Host: 10.0.0.1:7890"},
        ResolveRow{"HttpsKeptInTheUri", "https://10.0.0.1", "https://10.0.0.1:7890/upload", "Host: 10.0.0.1:7890"},
        ResolveRow{"PathReplaced", "http://10.0.0.1/other", "http://10.0.0.1:7890/upload", "Host: 10.0.0.1:7890"},
        ResolveRow{"Ipv6InBrackets", "[fd00::1]", "http://[fd00::1]:7890/upload", "Host: [fd00::1]:7890"},
        ResolveRow{"Blank", "  ", std::nullopt, ""}, ResolveRow{"Absent", std::nullopt, std::nullopt, ""},
        ResolveRow{"NoHost", "http://", std::nullopt, ""},
        ResolveRow{"BlankInTheHost", "10.0.0.1 x", std::nullopt, ""},
        ResolveRow{"LineBreakInTheHost", "10.0.0.1\r\nX-Injected: 1", std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeedTestRequestHead, KeepsTheQueryEncodedOnTheRequestLine) {
    QUrl uri(QStringLiteral("http://10.0.0.1:7890/upload"));
    uri.setQuery(QStringLiteral("a=b c\r\nX-Injected: 1"));
    const QByteArray head = speed_test_request::head(uri, 1);
    EXPECT_TRUE(head.startsWith("POST /upload?a=b%20c%0D%0AX-Injected:%201 HTTP/1.1\r\nHost: 10.0.0.1:7890\r\n"))
        << head.toStdString();
    // Seven line ends are the request line, five headers and the blank line; a raw line break let
    // through from the query would make it eight.
    EXPECT_EQ(head.count("\r\n"), 7);
}

}  // namespace
}  // namespace lumvale
