/*
 * Strips a fixed set of code point ranges from an edited text and moves the selection to match.
 * Both the stripping and the offset mapping walk the text through the same code point visitor and
 * the same range test, so they agree on what is gone. Offsets and lengths count UTF-16 units, not
 * characters.
 */
#include "app/utils/no_chinese_text_input_formatter.h"

#include <algorithm>

namespace lumvale {

namespace {

bool isRemoved(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2EBEF);
}

// Calls `visit(codePoint, position, length)` for each code point; a lone surrogate is
// a code point of its own.
template <class Visit>
void forEachCodePoint(const QString& text, Visit visit) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = text[i];
        // The bound is tested before the next unit is read, so a high surrogate at the end of the
        // text is visited alone.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            if (!visit(QChar::surrogateToUcs4(c, text[i + 1]), i, 2)) return;
            i += 2;
        } else {
            if (!visit(char32_t(c.unicode()), i, 1)) return;
            i += 1;
        }
    }
}

// Where an offset into `text` lands once the removed code points are gone.
int mapOffset(const QString& text, int offset) {
    if (offset < 1) return 0;
    const qsizetype limit = std::min<qsizetype>(offset, text.size());
    qsizetype mapped = 0;
    forEachCodePoint(text, [&](char32_t c, qsizetype position, qsizetype length) {
        if (position >= limit) return false;
        // Adds the kept units before the limit: in "a中b" offset 2 maps to 1. The minimum counts
        // one unit when the offset falls inside a kept surrogate pair.
        if (!isRemoved(c)) mapped += std::min(length, limit - position);
        return true;
    });
    return static_cast<int>(mapped);
}

}  // namespace

QString NoChineseTextInputFormatter::removeChineseText(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, qsizetype position, qsizetype length) {
        if (!isRemoved(c)) kept.append(QStringView(text).mid(position, length));
        return true;
    });
    return kept;
}

TextEditingValue NoChineseTextInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                               const TextEditingValue& newValue) const {
    const QString cleaned = removeChineseText(newValue.text);
    // Removal can only shorten the text, so equal sizes mean nothing was removed and the new value
    // passes through whole.
    if (cleaned.size() == newValue.text.size()) return newValue;

    TextEditingValue result;
    result.text = cleaned;
    const TextSelection& selection = newValue.selection;
    // A negative offset marks no selection to map, so the result keeps its default one.
    if (selection.baseOffset >= 0 && selection.extentOffset >= 0) {
        result.selection = {mapOffset(newValue.text, selection.baseOffset),
                            mapOffset(newValue.text, selection.extentOffset)};
    }
    return result;
}

TextInputFormatters NoChineseTextInputFormatter::append(const std::optional<TextInputFormatters>& formatters) {
    TextInputFormatters result = formatters.value_or(TextInputFormatters{});
    result.push_back(std::make_shared<const NoChineseTextInputFormatter>());
    return result;
}

}  // namespace lumvale
