/*
 * Steers typing in a row of code fields to the first empty one. An event filter on each field sees
 * keys and focus changes before the field does, while text changes keep the entry cell up to date.
 * Both rest on firstEmpty, which reads the fields' text afresh on each call.
 */
#include "app/widgets/keyboard/code_row_keys.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace lumvale {

namespace {

bool typesACharacter(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key.text();
    return text.size() == 1 && text.front().isLetterOrNumber();
}

}  // namespace

QList<QObject*> CodeRowKeys::inputs() const {
    QList<QObject*> listed;
    for (const QPointer<QQuickItem>& input : _inputs) listed.append(input.data());
    return listed;
}

void CodeRowKeys::setInputs(const QList<QObject*>& inputs) {
    for (const QPointer<QQuickItem>& input : _inputs) {
        if (!input) continue;
        // Fields of the old row are let go first, or one that left the row would still have its
        // keys redirected.
        input->removeEventFilter(this);
        disconnect(input, nullptr, this, nullptr);
    }
    _inputs.clear();
    for (QObject* input : inputs) {
        auto* item = qobject_cast<QQuickItem*>(input);
        if (!item) continue;
        item->installEventFilter(this);
        // QQuickItem itself declares no textChanged, so the signal is looked up by name at run
        // time.
        connect(item, SIGNAL(textChanged()), this, SLOT(textsChanged()));
        _inputs.emplace_back(item);
    }
    emit inputsChanged();
    textsChanged();
}

int CodeRowKeys::firstEmpty() const {
    for (std::size_t i = 0; i < _inputs.size(); ++i) {
        // A destroyed field is skipped but keeps its slot, so the indexes of the others hold.
        if (_inputs[i] && _inputs[i]->property("text").toString().isEmpty()) return static_cast<int>(i);
    }
    return -1;
}

int CodeRowKeys::indexOf(const QObject* input) const {
    for (std::size_t i = 0; i < _inputs.size(); ++i) {
        if (_inputs[i] == input) return static_cast<int>(i);
    }
    return -1;
}

int CodeRowKeys::entryCell() const { return _entryCell; }

void CodeRowKeys::textsChanged() {
    const int empty = firstEmpty();
    // In a row of four with two filled from the left this gives 2, with all filled 3, and with no
    // fields -1.
    const int entry = empty >= 0 ? empty : static_cast<int>(_inputs.size()) - 1;
    if (entry == _entryCell) return;
    _entryCell = entry;
    emit entryCellChanged();
}

bool CodeRowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Once the focus change has settled: its owner hands the field the keyboard again.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            // The index is taken now and reported from the event loop.
            QMetaObject::invokeMethod(this, [this, cell = indexOf(watched)] { emit tabbedIn(cell); }, Qt::QueuedConnection);
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress || !typesACharacter(*static_cast<QKeyEvent*>(event))) return false;
    if (watched->property("readOnly").toBool()) return false;
    const int empty = firstEmpty();
    if (empty < 0 || _inputs[empty] == watched) return false;
    QQuickItem* target = _inputs[empty];
    // Any reason but Tab or Backtab will do here, as those would make the filter report tabbedIn.
    target->forceActiveFocus(Qt::OtherFocusReason);
    // This filter lets the key through there: that field is the first empty one.
    QCoreApplication::sendEvent(target, event);
    // The first field must not see the key as well, or the character would be typed twice.
    return true;
}

}  // namespace lumvale
