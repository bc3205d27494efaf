#pragma once
// Reads one HTTP/1.x reply from bytes as they arrive: the status, the header
// fields and the body (Content-Length, chunked, or up to the end of the stream).
// Free of Qt, so it can be fed arbitrary bytes on its own.
#include "app/network/_dio/base/http_headers.h"

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

class HttpParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpResponseParser {
public:
    // `bodyless`: the reply answers a request that never gets a body back (HEAD,
    // CONNECT), whatever its header fields say.
    explicit HttpResponseParser(bool bodyless = false);
    ~HttpResponseParser();
    HttpResponseParser(const HttpResponseParser&) = delete;
    HttpResponseParser& operator=(const HttpResponseParser&) = delete;

    // Feeds the next bytes; returns true once the reply is complete (bytes after
    // it are ignored). Throws HttpParseError on a malformed reply.
    bool feed(std::string_view bytes);
    // The stream ended: completes a reply that runs to the end of the stream;
    // throws HttpParseError when the reply is cut short.
    void finish();

    // From now on the body's bytes go to `sink` as they arrive instead of being
    // kept; a throw from it ends the reading and comes out of `feed` or `finish`.
    void setBodySink(std::function<void(std::string_view)> sink) { _bodySink = std::move(sink); }

    bool isComplete() const { return _complete; }
    int statusCode() const { return _statusCode; }
    const std::string& statusMessage() const { return _statusMessage; }
    const HttpHeaders& headers() const { return _headers; }
    const std::string& body() const { return _body; }
    std::string takeBody() { return std::move(_body); }

private:
    struct Callbacks;

    void check(std::size_t parsed, std::size_t offered);

    struct Impl;
    std::unique_ptr<Impl> _impl;
    bool _bodyless;
    bool _complete = false;
    bool _headersDone = false;
    int _statusCode = 0;
    std::string _statusMessage;
    HttpHeaders _headers;
    std::string _field;
    std::string _value;
    bool _inValue = false;
    std::string _body;
    std::function<void(std::string_view)> _bodySink;
    std::exception_ptr _sinkError;
};

}  // namespace lumvale
