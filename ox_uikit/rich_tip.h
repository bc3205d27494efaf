#pragma once
// A tip text whose marked words are highlighted: the split of a text at its keys.
#include "ox_uikit/ui_text_styles.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>
#include <vector>

namespace lumvale {

// The highlight style of the words one key marks (none: the tip's highlight style).
struct KeyInfo {
    std::optional<UITextStyle> style;
};

// One part of a tip: highlighted parts react to a tap (with nothing) and show the hand cursor.
struct TipInfo {
    QString text;
    std::optional<UITextStyle> style;
    bool highlighted = false;

    friend bool operator==(const TipInfo&, const TipInfo&) = default;
};

// Keys in the order they are searched; each a non-empty text.
using TipKeys = std::vector<std::pair<QString, KeyInfo>>;

// Cuts `text` at each pair of a key: the words between two copies of a key become a
// highlighted part (with the key's style), the rest normal parts; no empty part is
// added. A key found only once marks nothing and stays in the text. Without keys, or
// when no key is found twice, the whole text is one normal part.
std::vector<TipInfo> splitTipText(const QString& text, const TipKeys& keys);

// Each part with the style it is drawn in: its own, else `normal` for a normal part and
// `highlight` for a highlighted one.
std::vector<TipInfo> resolveTipStyles(std::vector<TipInfo> parts, const UITextStyle& normal, const UITextStyle& highlight);

// The rich text of resolved parts: every text escaped (tips carry translated and outside
// words, never markup), line breaks kept, each highlighted part a link to its index.
QString richTipHtml(const std::vector<TipInfo>& parts);

// The split and the rich text for UIRichTip. Stateless; one per engine.
class UIRichTipText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // `keysMap`: a JS object from key text to {style} (style optional), in its own order.
    Q_INVOKABLE QVariantList autoParts(const QString& text, const QJSValue& keysMap) const;
    // `parts`: a list of {text, style (optional), highlighted}.
    Q_INVOKABLE QString html(const QVariantList& parts, const lumvale::UITextStyle& normal,
                             const lumvale::UITextStyle& highlight) const;
};

}  // namespace lumvale
