#pragma once
// The keyboard's way into a row of code cells and what it types there.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace lumvale {

// Watches the text fields of a row of one-character code cells (`inputs`, in the row's
// order, each with `text` and `readOnly` properties and a `textChanged` signal). It names
// the field the keyboard enters the row at (`entryCell`: the first empty one, or the last
// of a full code) and says when the keyboard came in by Tab or Shift+Tab (`tabbedIn`). A
// letter or digit typed into any field but the first empty one goes to the first empty
// field instead, which takes the keyboard with it, so the code reads in the order it was
// typed wherever the keyboard sat in the row. Keys with Ctrl, Alt or Meta, every key other
// than a letter or a digit (Backspace, Tab, Enter), keys of a full row and keys of a
// read-only field stay with the field they were typed in. Thread rule: the GUI thread.
// Not promised: text an input method commits without a key press stays where it lands;
// what a field does with its letter is its owner's.
class CodeRowKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QObject*> inputs READ inputs WRITE setInputs NOTIFY inputsChanged)
    Q_PROPERTY(int entryCell READ entryCell NOTIFY entryCellChanged)

public:
    using QObject::QObject;

    QList<QObject*> inputs() const;
    void setInputs(const QList<QObject*>& inputs);
    // -1 for a row without fields.
    int entryCell() const;

signals:
    void inputsChanged();
    void entryCellChanged();
    // The keyboard came to field `cell` by Tab or Shift+Tab.
    void tabbedIn(int cell);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void textsChanged();

private:
    int firstEmpty() const;
    int indexOf(const QObject* input) const;

    std::vector<QPointer<QQuickItem>> _inputs;
    int _entryCell = -1;
};

}  // namespace lumvale
