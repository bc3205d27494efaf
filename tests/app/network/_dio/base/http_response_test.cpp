// How the client hands on a reply body that is not text: as its bytes, untouched, so
// that nothing downstream (the HTTP log above all) reads a picture or a byte stream as
// text.
#include "app/network/_dio/base/http_response.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

struct BytesCase {
    const char* name;
    std::optional<std::string> contentType;  // none: the reply names no type
    std::string body;
};

void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.name; }

class ReplyBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ReplyBytes, AreHandedOnAsTheirBytes) {
    HttpHeaders headers;
    if (GetParam().contentType) headers.set("Content-Type", *GetParam().contentType);
    const base::Json data = decodeResponseData(headers, GetParam().body);
    EXPECT_EQ(data, base::Json::binary(std::vector<std::uint8_t>(GetParam().body.begin(), GetParam().body.end())))
        << data.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyBytes,
    ::testing::Values(
        BytesCase{"Picture", "image/png", kPngSignature},
        BytesCase{"PictureWithoutAType", std::nullopt, kPngSignature},
        // A type that names no text decides, even where the bytes would decode.
        BytesCase{"PictureTypeOfTextBytes", "Image/SVG+XML; charset=utf-8", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        BytesCase{"ByteStreamOfTextBytes", "application/octet-stream", "plain words"},
        BytesCase{"DocumentOfTextBytes", "application/pdf", "%PDF-1.7 plain words"},
        // Bytes that are no UTF-8 text, under a text type or none.
        BytesCase{"Latin1UnderATextType", "text/plain; charset=iso-8859-1", "caf\xE9"},
        BytesCase{"JsonWithMalformedUtf8", "application/json", "{\"a\":\"\xFF\xFE\"}"},
        BytesCase{"NulInText", "text/plain", std::string("a\0b", 3)},
        BytesCase{"ControlBytesWithoutAType", std::nullopt, "\x01\x02\x03\x04"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
