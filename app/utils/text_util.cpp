/*
 * Splits, joins, trims, parses and hashes text held as UTF-8 bytes, without using the locale.
 * Trimming decodes code points from both ends through `decodeAt` and `spaceEndingAt`, and
 * `isBlank` rests on its result; the case functions work byte by byte. `logDigest` shortens
 * `sha256Hex`, which prints its digest through `lowerHex`. The one state kept between calls is the
 * SHA-256 algorithm that OpenSSL hands out.
 */
#include "app/utils/text_util.h"

#include <openssl/evp.h>

#include <charconv>
#include <memory>
#include <stdexcept>

namespace lumvale {

namespace text_util {
namespace {

// Includes NEL (U+0085), which the `\s` of script_regex leaves out, so the two do not agree on
// every text.
bool isSpaceCodePoint(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Length in bytes of the well-formed UTF-8 sequence that starts at `text[pos]`, with its
// code point; 0 when the bytes there are not a well-formed sequence.
std::size_t decodeAt(std::string_view text, std::size_t pos, char32_t& out) {
    // `char` may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // pass for ASCII.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    // The lead byte gives the length and the top bits of the value. E3 80 80 starts with 3, then
    // gives 0xC0, then 0x3000, the ideographic space.
    if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; }
    else return 0;
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // gives 0.
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    out = value;
    return length;
}

// Byte length of the white-space code point that ends exactly at `end`, or 0.
std::size_t spaceEndingAt(std::string_view text, std::size_t end) {
    // Tries longer and longer tails until one decodes to exactly its own length. For C2 A0, the
    // tail A0 cannot start a sequence, so the two-byte tail decides: U+00A0, length 2.
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        char32_t c = 0;
        if (decodeAt(text, end - length, c) == length) return isSpaceCodePoint(c) ? length : 0;
    }
    return 0;
}

}  // namespace

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t at = text.find(separator);
        // The pieces are views into the caller's buffer, which must outlive them. "a,,b" gives
        // "a", "" and "b"; an empty text gives one empty piece.
        pieces.push_back(text.substr(0, at));
        // Must come before the prefix is removed: npos + 1 wraps to 0, and the loop would never
        // advance.
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        const std::size_t length = decodeAt(text, begin, c);
        // Bytes that do not decode end the trimming and stay in the result.
        if (length == 0 || !isSpaceCodePoint(c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = spaceEndingAt(text, end);
        if (length == 0 || end - length < begin) break;
        end -= length;
    }
    return std::string(text.substr(begin, end - begin));
}

bool isBlank(std::string_view text) { return trimmed(text).empty(); }

std::string asciiLower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they never fall in the letter
    // range.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

std::optional<std::int64_t> parseDecimalInt64(std::string_view text) {
    // from_chars accepts a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const std::size_t firstDigit = (!text.empty() && text.front() == '-') ? 1 : 0;
    if (text.size() <= firstDigit || text[firstDigit] < '0' || text[firstDigit] > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An end short of the text rejects "12a"; the error code rejects 9223372036854775808, one
    // above the largest value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string lowerHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(2 * bytes.size(), '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Keeps the table index within 0 to 15: 0x1F gives '1' and 'f'.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = kHex[byte >> 4];
        out[2 * i + 1] = kHex[byte & 0xF];
    }
    return out;
}

std::string sha256Hex(std::string_view text) {
    // Fetched once: an implicit fetch on every call would cost as much as hashing a short
    // text. OpenSSL's digest uses the processor's SHA instructions where there are any; the
    // log hashes every tunnel configuration it writes.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                                                       EVP_MD_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed fetch is kept as null, so every later call throws as well.
    if (!sha256 || EVP_Digest(text.data(), text.size(), digest, &length, sha256.get(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return lowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// Equal values give equal digests, so log lines can be matched; 12 digits are 48 bits, too few to
// prove two values equal.
std::string logDigest(std::string_view text) { return sha256Hex(text).substr(0, 12); }

}  // namespace text_util

}  // namespace lumvale
