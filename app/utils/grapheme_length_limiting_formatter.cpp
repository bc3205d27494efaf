/*
 * Limits text by grapheme clusters while cutting and selecting in UTF-16 units, with Qt's boundary
 * finder translating between the two.
 */
#include "app/utils/grapheme_length_limiting_formatter.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace lumvale {

namespace {

// The UTF-16 length of the first `count` grapheme clusters (all of them when fewer).
qsizetype prefixLength(const QString& text, int count) {
    // Each step moves to the end of one cluster, so the last boundary reached is the prefix
    // length; a count of 0 or less gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int seen = 0; seen < count; ++seen) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
    }
    return end;
}

}  // namespace

int GraphemeLengthLimitingFormatter::graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

QString GraphemeLengthLimitingFormatter::firstGraphemes(const QString& text, int count) {
    return text.left(prefixLength(text, count));
}

TextEditingValue GraphemeLengthLimitingFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                                   const TextEditingValue& newValue) const {
    const int newCount = graphemeCount(newValue.text);
    if (newCount <= _maxLength) return newValue;
    const int oldCount = graphemeCount(oldValue.text);
    // Must come before the refusal below: with a limit of 5, deleting from 8 clusters to 7 would
    // otherwise be undone.
    if (newCount < oldCount) return newValue;
    if (oldCount >= _maxLength) return oldValue;

    TextEditingValue cut;
    cut.text = firstGraphemes(newValue.text, _maxLength);
    // Offsets are clamped to the cut text's UTF-16 size, not to the cluster limit; negative ones
    // stay as they are.
    const auto clamp = [&](int offset) { return offset < 0 ? offset : std::min<int>(offset, cut.text.size()); };
    cut.selection = {clamp(newValue.selection.baseOffset), clamp(newValue.selection.extentOffset)};
    return cut;
}

}  // namespace lumvale
