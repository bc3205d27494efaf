/*
 * Pins how request options become a URI and then the bytes of an HTTP/1.1 request. The options are
 * filled first, uri() resolves base, path and query from them, and writeHttpRequest takes both the
 * options and that URI. Whole requests are compared byte for byte, so a change in field order or
 * spelling shows here. Input that would break the framing must throw instead of being written.
 */
#include "app/network/_dio/base/http_request_writer.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

HttpRequestOptions requestAtBase(std::string baseUrl, std::string path) {
    HttpRequestOptions o;
    o.baseUrl = std::move(baseUrl);
    o.path = std::move(path);
    return o;
}

TEST(HttpRequestOptionsUri, ResolvesThePathAgainstTheBaseAndAddsQueryParameters) {
    struct Case {
        const char* base;
        const char* path;
        base::Json query;
        const char* uri;
    };
    const Case cases[] = {
        {"https://api.example.test", "/inc/m-lumvale/p/x", {}, "https://api.example.test/inc/m-lumvale/p/x"},
        {"https://api.example.test/v1", "/list", {}, "https://api.example.test/v1/list"},
        {"https://api.example.test:8443/", "a/b?c=1", {{"d", 2}}, "https://api.example.test:8443/a/b?c=1&d=2"},
        {"https://api.example.test", "https://other.test/x?y=1", {{"z", true}}, "https://other.test/x?y=1&z=true"},
        // Delimiters inside values stay data.
        {"https://h.test", "/q", {{"e", "a&b=c+d e"}, {"n", nullptr}}, "https://h.test/q?e=a%26b%3Dc%2Bd%20e&n="},
    };
    for (const Case& c : cases) {
        HttpRequestOptions o = requestAtBase(c.base, c.path);
        // A query given as {} is null JSON, and the options then keep their default. Otherwise the
        // parameters follow those already in the path: c=1 and d=2 give ?c=1&d=2.
        if (!c.query.is_null()) o.queryParameters = c.query;
        EXPECT_EQ(o.uri().toEncoded().toStdString(), c.uri) << c.path;
    }
}

TEST(HttpRequestWriter, WritesJsonFormAndBodilessRequests) {
    HttpRequestOptions json = requestAtBase("https://h.test:8443", "/p");
    json.method = "POST";
    json.data = {{"a", 1}};
    json.contentType = "application/json";
    json.headers.set("token", "t1");
    EXPECT_EQ(writeHttpRequest(json, json.uri()).toStdString(),
              "POST /p HTTP/1.1\r\nHost: h.test:8443\r\ntoken: t1\r\nContent-Type: application/json\r\n"
              "Content-Length: 7\r\nConnection: close\r\n\r\n{\"a\":1}");

    HttpRequestOptions form = json;
    form.contentType = "application/x-www-form-urlencoded";
    form.data = {{"name", "a b&c"}, {"deep", {{"k", 1}}}, {"list", {1, 2}}};
    // A nested key becomes deep[k] and a list repeats list[] for each element, with the brackets
    // percent-encoded as %5B and %5D.
    EXPECT_EQ(*encodeHttpBody(form), "name=a%20b%26c&deep%5Bk%5D=1&list%5B%5D=1&list%5B%5D=2");

    HttpRequestOptions get = requestAtBase("https://[::1]", "/g");
    get.contentType = "application/json";
    // A content type without data writes neither Content-Type nor Content-Length. The IPv6 host
    // keeps its brackets.
    EXPECT_EQ(writeHttpRequest(get, get.uri()).toStdString(), "GET /g HTTP/1.1\r\nHost: [::1]\r\nConnection: close\r\n\r\n");
}

TEST(HttpRequestWriter, RefusesFieldsThatWouldBreakTheFraming) {
    // The explicit length 3 keeps the NUL inside the value; built from the literal alone, the
    // string would end at "a".
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"token", "a\r\nX-Injected: 1"}, {"token", std::string("a\0b", 3)}, {"bad name", "v"}, {"", "v"}}) {
        HttpRequestOptions o = requestAtBase("https://h.test", "/");
        o.headers.add(name, value);
        EXPECT_THROW(writeHttpRequest(o, o.uri()), HttpRequestEncodeError) << name;
    }
    HttpRequestOptions o = requestAtBase("https://h.test", "/");
    o.method = "GET /x HTTP/1.1\r\n";
    EXPECT_THROW(writeHttpRequest(o, o.uri()), HttpRequestEncodeError);
}

TEST(HttpRequestWriter, AbsoluteTargetForAPlainProxy) {
    HttpRequestOptions o = requestAtBase("http://h.test:7890", "/upload");
    o.queryParameters = {{"a", "1"}};
    EXPECT_TRUE(writeHttpRequest(o, o.uri(), true).startsWith("GET http://h.test:7890/upload?a=1 HTTP/1.1\r\n"));
}

}  // namespace
