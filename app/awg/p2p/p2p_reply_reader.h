#pragma once
// The receive path of the P2P control connection: strict UTF-8 over the byte
// stream, replies split at line feeds, and a last reply without a line feed
// taken as soon as it is complete. Each byte is scanned once; a reply is
// parsed once it may be complete, so a large reply arriving in small
// segments costs linear work. Each invalid frame gives one line to the log
// handler, at the pace the peer sets: bounding them is the owner's part.
// Not thread-safe; one per connection.
#include "base/json.h"
#include "base/text/json_object_scanner.h"
#include "base/text/utf8_stream_decoder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lumvale {

class P2PReplyReader {
public:
    // Characters (UTF-16 code units) that may wait unconsumed.
    static constexpr std::size_t kReceiveLimit = 1048576;

    enum class Outcome { ok, decodeError, receiveBufferLimit };

    using ObjectHandler = std::function<void(base::Json object)>;
    using LogHandler = std::function<void(const std::string& line)>;

    P2PReplyReader(ObjectHandler onObject, LogHandler log) : _onObject(std::move(onObject)), _log(std::move(log)) {}

    // `requestId` names the request in the invalid-frame lines.
    Outcome feed(std::string_view bytes, std::int64_t requestId);
    // True when the stream ended on a whole character.
    bool endsCleanly() const { return _decoder.finish(); }
    std::size_t bufferedChars() const { return _bufferChars; }

private:
    bool _decode(std::string_view text, std::int64_t requestId);
    void _invalidFrame(std::int64_t requestId, std::string_view text, const char* reason);

    ObjectHandler _onObject;
    LogHandler _log;
    base::Utf8StreamDecoder _decoder;
    base::JsonObjectScanner _scanner;
    std::string _buffer;  // decoded text not yet consumed
    std::size_t _bufferChars = 0;
    bool _remainderTried = false;  // the closed value in the buffer was parsed already
};

}  // namespace lumvale
