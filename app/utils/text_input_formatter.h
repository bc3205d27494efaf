#pragma once
// The state of an editable text field and the formatters that rewrite each edit.
#include <QString>

#include <memory>
#include <vector>

namespace lumvale {

// Offsets are UTF-16 code units; -1 marks an empty selection or range.
struct TextSelection {
    int baseOffset = -1;
    int extentOffset = -1;
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct TextRange {
    int start = -1;
    int end = -1;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextEditingValue {
    QString text;
    TextSelection selection;
    TextRange composing;
    friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

class TextInputFormatter {
public:
    virtual ~TextInputFormatter() = default;
    // The value the field takes after an edit from `oldValue` to `newValue`.
    virtual TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                              const TextEditingValue& newValue) const = 0;
};

using TextInputFormatters = std::vector<std::shared_ptr<const TextInputFormatter>>;

}  // namespace lumvale
