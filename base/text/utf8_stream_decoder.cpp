#include "base/text/utf8_stream_decoder.h"

namespace base {
namespace {

// Length of a sequence from its lead byte; 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether `next` may follow `lead` as its second byte; the tight ranges rule
// out overlong forms, surrogates and values above U+10FFFF as early as possible.
bool validSecond(unsigned char lead, unsigned char next) {
    if ((next & 0xC0) != 0x80) return false;
    if (lead == 0xE0) return next >= 0xA0;
    if (lead == 0xED) return next <= 0x9F;
    if (lead == 0xF0) return next >= 0x90;
    if (lead == 0xF4) return next <= 0x8F;
    return true;
}

}  // namespace

bool Utf8StreamDecoder::feed(std::string_view bytes, std::string& out) {
    if (_failed) return false;
    std::size_t i = 0;
    // Complete the character held back from the previous segment.
    while (!_pending.empty() && i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(_pending[0]);
        const auto next = static_cast<unsigned char>(bytes[i]);
        const bool ok = _pending.size() == 1 ? validSecond(lead, next) : (next & 0xC0) == 0x80;
        if (!ok) return !(_failed = true);
        _pending.push_back(bytes[i++]);
        if (_pending.size() == sequenceLength(lead)) {
            out += _pending;
            _pending.clear();
        }
    }
    const std::size_t start = i;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0) return !(_failed = true);
        std::size_t k = 1;
        for (; k < length && i + k < bytes.size(); ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            const bool ok = k == 1 ? validSecond(lead, next) : (next & 0xC0) == 0x80;
            if (!ok) return !(_failed = true);
        }
        if (k < length) {
            out.append(bytes.substr(start, i - start));
            _pending.assign(bytes.substr(i));
            return true;
        }
        i += length;
    }
    out.append(bytes.substr(start));
    return true;
}

QString decodeUtf8Replacing(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0) {
            text.append(QChar::ReplacementCharacter);
            ++i;
            continue;
        }
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        std::size_t k = 1;
        for (; k < length && i + k < bytes.size(); ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            const bool ok = k == 1 ? validSecond(lead, next) : (next & 0xC0) == 0x80;
            if (!ok) break;
            value = (value << 6) | (next & 0x3F);
        }
        if (k < length) {
            // The bytes read so far are one maximal subpart; the next byte starts afresh.
            text.append(QChar::ReplacementCharacter);
        } else {
            const char32_t codePoint[] = {value};
            text.append(QString::fromUcs4(codePoint, 1));
        }
        i += k;
    }
    return text;
}

std::size_t Utf8StreamDecoder::utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // one per character ...
        if (c >= 0xF0) ++units;           // ... two above U+FFFF
    }
    return units;
}

}  // namespace base
