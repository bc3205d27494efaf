#pragma once
// The edit filter of an access-code cell.
#include <QValidator>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// A whole invitation passes unchanged, so that the panel sees it and takes its code;
// any other text keeps only A-Z, a-z and 0-9, in upper case. Input-method preedit is
// not committed text and never reaches the filter. Thread rule: any thread; no state.
class HubAccessCodeCellValidator : public QValidator {
    Q_OBJECT
    QML_ELEMENT

public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;

    // The filtered form of `text`.
    static QString filter(const QString& text);
};

}  // namespace lumvale
