/*
 * Drives the C library http_parser over the bytes of one reply and gathers its status, header
 * fields and body. The caller passes chunks to feed until it returns true, and calls finish if the
 * connection ends first. Both run the parser, whose callbacks write into the object reached
 * through the parser's data pointer; check then turns the outcome into a normal return or an
 * exception.
 */
#include "app/network/_dio/base/http_response_parser.h"

#include <http_parser.h>

namespace lumvale {

struct HttpResponseParser::Impl {
    http_parser parser{};
};

struct HttpResponseParser::Callbacks {
    static HttpResponseParser& self(http_parser* p) { return *static_cast<HttpResponseParser*>(p->data); }

    // The parser may hand over a name or a value in several pieces, so pieces are appended until
    // the next name, or the end of the headers, shows that the field is whole. A name split as
    // "Con" and "tent-Type" thus becomes one field.
    static void endField(HttpResponseParser& s) {
        if (s._inValue) {
            s._headers.add(std::move(s._field), std::move(s._value));
            s._field.clear();
            s._value.clear();
            s._inValue = false;
        }
    }
    static int onStatus(http_parser* p, const char* at, std::size_t length) {
        self(p)._statusMessage.append(at, length);
        return 0;
    }
    static int onHeaderField(http_parser* p, const char* at, std::size_t length) {
        auto& s = self(p);
        endField(s);
        s._field.append(at, length);
        return 0;
    }
    static int onHeaderValue(http_parser* p, const char* at, std::size_t length) {
        auto& s = self(p);
        s._inValue = true;
        s._value.append(at, length);
        return 0;
    }
    static int onHeadersComplete(http_parser* p) {
        auto& s = self(p);
        // No further name follows the last field, so it is stored here.
        endField(s);
        s._headersDone = true;
        s._statusCode = static_cast<int>(p->status_code);
        return s._bodyless ? 1 : 0;  // 1 tells the parser that no body follows
    }
    static int onBody(http_parser* p, const char* at, std::size_t length) {
        auto& s = self(p);
        if (!s._bodySink) {
            s._body.append(at, length);
            return 0;
        }
        // Nothing may be thrown through the C parser: the failure waits for check().
        try {
            s._bodySink(std::string_view(at, length));
            return 0;
        } catch (...) {
            s._sinkError = std::current_exception();
            // A non-zero result stops the parser, so the sink gets no more bytes after it has
            // thrown.
            return 1;
        }
    }
    static int onMessageComplete(http_parser* p) {
        self(p)._complete = true;
        http_parser_pause(p, 1);  // one reply per request: ignore what follows
        return 0;
    }

    static const http_parser_settings& settings() {
        static const http_parser_settings s = [] {
            http_parser_settings v;
            http_parser_settings_init(&v);
            v.on_status = onStatus;
            v.on_header_field = onHeaderField;
            v.on_header_value = onHeaderValue;
            v.on_headers_complete = onHeadersComplete;
            v.on_body = onBody;
            v.on_message_complete = onMessageComplete;
            return v;
        }();
        return s;
    }
};

HttpResponseParser::HttpResponseParser(bool bodyless) : _impl(std::make_unique<Impl>()), _bodyless(bodyless) {
    http_parser_init(&_impl->parser, HTTP_RESPONSE);
    // The callbacks find the object through this pointer, so it must stay at the same address
    // while it parses.
    _impl->parser.data = this;
}

HttpResponseParser::~HttpResponseParser() = default;

void HttpResponseParser::check(std::size_t parsed, std::size_t offered) {
    // The order matters. The sink's own exception comes before the parser error that it caused,
    // and a complete reply comes before the error test because pausing the parser also sets an
    // error code.
    if (_sinkError) std::rethrow_exception(_sinkError);
    const auto error = HTTP_PARSER_ERRNO(&_impl->parser);
    if (_complete) return;
    if (error != HPE_OK) {
        throw HttpParseError(std::string("Malformed HTTP response: ") + http_errno_description(error));
    }
    if (_impl->parser.upgrade) throw HttpParseError("Malformed HTTP response: unexpected protocol upgrade");
    if (parsed != offered) throw HttpParseError("Malformed HTTP response");
}

bool HttpResponseParser::feed(std::string_view bytes) {
    // An empty chunk must not reach the parser, which takes a length of zero as the end of the
    // stream.
    if (_complete || bytes.empty()) return _complete;
    const std::size_t parsed = http_parser_execute(&_impl->parser, &Callbacks::settings(), bytes.data(), bytes.size());
    check(parsed, bytes.size());
    return _complete;
}

void HttpResponseParser::finish() {
    if (_complete) return;
    // Zero length reports the end of the stream, which completes a reply whose body has no stated
    // length and runs until the connection closes.
    http_parser_execute(&_impl->parser, &Callbacks::settings(), nullptr, 0);
    check(0, 0);
    // The parser reports no error when the connection closed before a single byte came, so that
    // case is caught here.
    if (!_complete) {
        throw HttpParseError(_headersDone ? "Connection closed before the full response body was received"
                                          : "Connection closed before full header was received");
    }
}

}  // namespace lumvale
