#pragma once
// Finds where a JSON value in a growing text could be complete, in one pass
// over each byte: it tracks strings, escapes and nesting only, so a reader
// parses a value once instead of re-parsing an unfinished text on every
// segment. It does not validate: the parse still decides.
#include <cstddef>
#include <string_view>

namespace base {

class JsonObjectScanner {
public:
    enum class State {
        empty,       // only blanks so far
        open,        // an object, array or string not yet closed
        closed,      // one object, array or string closed, nothing after it but blanks
        scalar,      // a bare number or literal (complete only by its parse)
        trailing,    // something follows a closed value: the text as a whole cannot parse
    };

    // Scans `more`, the text appended since the last call.
    void feed(std::string_view more);
    // Where the closed value ends (one past its last byte) in the text fed since reset.
    std::size_t closedAt() const { return _closedAt; }
    State state() const { return _state; }
    void reset() { *this = JsonObjectScanner(); }

private:
    State _state = State::empty;
    std::size_t _offset = 0;
    std::size_t _closedAt = 0;
    int _depth = 0;
    bool _inString = false;
    bool _escape = false;
};

}  // namespace base
