#pragma once
// Keeps a text field at most a number of user-perceived characters long (grapheme
// clusters: an emoji sequence or a letter with its combining marks counts once).
#include "app/utils/text_input_formatter.h"

namespace lumvale {

// An edit that would go past the limit is cut to its first `maxLength` characters, or
// refused when the old text already was that long. An edit that shortens a text that is
// over the limit (one the field started with) is taken as it is.
class GraphemeLengthLimitingFormatter final : public TextInputFormatter {
public:
    explicit GraphemeLengthLimitingFormatter(int maxLength) : _maxLength(maxLength) {}

    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                      const TextEditingValue& newValue) const override;

    // The grapheme clusters in `text`.
    static int graphemeCount(const QString& text);
    // The first `count` grapheme clusters of `text`.
    static QString firstGraphemes(const QString& text, int count);

private:
    int _maxLength;
};

}  // namespace lumvale
