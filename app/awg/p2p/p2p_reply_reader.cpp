/*
 * Turns received bytes into JSON objects for a handler. New bytes are decoded onto a text buffer,
 * complete lines are cut out and parsed, and a scanner follows the rest to tell when an unfinished
 * line may already be a whole value. A separate character count follows the buffer, so only new or
 * removed text is measured.
 */
#include "app/awg/p2p/p2p_reply_reader.h"

namespace lumvale {
namespace {

// A bare number or literal longer than this is not a reply; it waits for its line feed.
constexpr std::size_t kMaxBareScalarChars = 64;

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

P2PReplyReader::Outcome P2PReplyReader::feed(std::string_view bytes, std::int64_t requestId) {
    const std::size_t oldSize = _buffer.size();
    if (!_decoder.feed(bytes, _buffer)) return Outcome::decodeError;
    _bufferChars += base::Utf8StreamDecoder::utf16Length(std::string_view(_buffer).substr(oldSize));
    if (_bufferChars > kReceiveLimit) return Outcome::receiveBufferLimit;

    // Complete lines: only the new text can hold a line feed.
    std::size_t lineStart = 0;
    // The line still begins at lineStart, so earlier text is included: with {"a":1 waiting and
    // }\n{ arriving, the line is {"a":1} and { remains.
    for (std::size_t at = _buffer.find('\n', oldSize); at != std::string::npos; at = _buffer.find('\n', lineStart)) {
        const std::string_view line = trim(std::string_view(_buffer).substr(lineStart, at - lineStart));
        lineStart = at + 1;
        // Scanner and flag described text that this line has now consumed.
        _scanner.reset();
        _remainderTried = false;
        if (!line.empty() && !_decode(line, requestId)) _invalidFrame(requestId, line, "invalidJson");
    }
    if (lineStart > 0) {
        // Measured before the erase, which destroys the text.
        _bufferChars -= base::Utf8StreamDecoder::utf16Length(std::string_view(_buffer).substr(0, lineStart));
        _buffer.erase(0, lineStart);
        // After the reset the scanner needs the whole remainder; in the other branch it has
        // already seen the old text.
        _scanner.feed(_buffer);
    } else {
        _scanner.feed(std::string_view(_buffer).substr(oldSize));
    }

    // A last reply without a line feed counts once it parses; the scan says when that can be.
    using State = base::JsonObjectScanner::State;
    // A closed value is tried once, and after a failure waits for its line feed. A bare scalar has
    // no closing sign, so it is tried on each call while short.
    const bool worthParsing = (_scanner.state() == State::closed && !_remainderTried) ||
                              (_scanner.state() == State::scalar && _bufferChars <= kMaxBareScalarChars);
    if (worthParsing) {
        _remainderTried = true;
        if (_decode(trim(_buffer), requestId)) {
            _buffer.clear();
            _bufferChars = 0;
            _scanner.reset();
            _remainderTried = false;
        }
    }
    return Outcome::ok;
}

// True means the text was consumed, even when it was no object. On false, the caller reports a
// complete line but keeps a remainder.
bool P2PReplyReader::_decode(std::string_view text, std::int64_t requestId) {
    base::Json value = base::Json::parse(text, nullptr, false);
    if (value.is_discarded()) return false;
    if (!value.is_object()) {
        _invalidFrame(requestId, text, "nonObjectJson");
        return true;
    }
    // The handler runs inside feed() while the buffer still holds this text, so it must not feed
    // the same reader.
    _onObject(std::move(value));
    return true;
}

void P2PReplyReader::_invalidFrame(std::int64_t requestId, std::string_view text, const char* reason) {
    _log("P2P TCP event=invalidFrame requestId=" + std::to_string(requestId) +
         " chars=" + std::to_string(base::Utf8StreamDecoder::utf16Length(text)) + " reason=" + reason);
}

}  // namespace lumvale
