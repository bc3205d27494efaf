/*
 * Runs a small state machine over the text, one byte at a time. All of its state lives in members,
 * so a segment may end anywhere, even between a backslash and the character it escapes.
 */
#include "base/text/json_object_scanner.h"

namespace base {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void JsonObjectScanner::feed(std::string_view more) {
    for (char c : more) {
        // Counted before the byte is examined, so at a closing byte it is already one past it:
        // feeding " {}" gives a closedAt of 3.
        ++_offset;
        switch (_state) {
        case State::empty:
            if (blank(c)) break;
            if (c == '{' || c == '[') {
                _state = State::open;
                _depth = 1;
            } else if (c == '"') {
                _state = State::open;
                _inString = true;
            } else {
                _state = State::scalar;
            }
            break;
        case State::open:
            if (_inString) {
                if (_escape) _escape = false;
                else if (c == '\\') _escape = true;
                else if (c == '"') _inString = false;
            } else if (c == '"') {
                _inString = true;
            } else if (c == '{' || c == '[') {
                ++_depth;
            } else if (c == '}' || c == ']') {
                --_depth;
            }
            // A top-level string never raises the depth, so its closing quote ends the value at
            // depth 0, while a quote inside an object leaves the depth at 1 or more.
            if (!_inString && _depth <= 0) {
                _state = State::closed;
                _closedAt = _offset;
            }
            break;
        case State::closed:
            if (!blank(c)) _state = State::trailing;
            break;
        case State::scalar:
        case State::trailing:
            return;  // nothing later can change the verdict
        }
    }
}

}  // namespace base
