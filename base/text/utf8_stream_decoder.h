#pragma once
// Strict UTF-8 over a byte stream cut into arbitrary segments: a character
// split across segments is kept until its last byte arrives; shortest forms
// only, no surrogates, nothing above U+10FFFF. One instance per stream;
// not thread-safe.
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

class Utf8StreamDecoder {
public:
    // Appends the complete characters of `bytes` (with any held back from the
    // previous segment) to `out` and returns true; false at the first
    // malformed byte, after which the decoder stays failed.
    bool feed(std::string_view bytes, std::string& out);
    // The stream ended: true when no partial character is held back.
    bool finish() const { return !_failed && _pending.empty(); }
    bool failed() const { return _failed; }

    // UTF-16 code units of valid UTF-8 text: what users of the text count as its length.
    static std::size_t utf16Length(std::string_view text);

private:
    std::string _pending;  // the first bytes of a split character
    bool _failed = false;
};

// `bytes` as text, read leniently: each maximal subpart of an ill-formed sequence (a
// byte that cannot start a character, or the start of a character cut short) becomes
// one U+FFFD, as the Unicode Standard recommends, so a character cut off reads as one
// mark and the characters around it stay as they were. Pure: any thread.
QString decodeUtf8Replacing(std::string_view bytes);

}  // namespace base
