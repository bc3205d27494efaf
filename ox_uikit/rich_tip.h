#pragma once
// A tip text whose marked words are highlighted: the split of a text at its keys.
#include "ox_uikit/ui_text_styles.h"

#include <QString>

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

}  // namespace lumvale
