#include "ox_uikit/rich_tip.h"

#include <algorithm>

namespace lumvale {
namespace {

struct MarkedWords {
    QString text;
    QString key;
    std::optional<UITextStyle> style;
    qsizetype start;  // of the opening key in the whole text
};

}  // namespace

std::vector<TipInfo> splitTipText(const QString& text, const TipKeys& keys) {
    std::vector<MarkedWords> marks;
    for (const auto& [key, info] : keys) {
        if (key.isEmpty()) continue;
        qsizetype from = 0;
        while (true) {
            const qsizetype open = text.indexOf(key, from);
            if (open < 0) break;
            const qsizetype close = text.indexOf(key, open + key.size());
            if (close < 0) break;
            marks.push_back({text.mid(open + key.size(), close - open - key.size()), key, info.style, open});
            from = close + key.size();
        }
    }
    if (marks.empty()) return {TipInfo{text, std::nullopt, false}};

    std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<TipInfo> parts;
    QString rest = text;
    for (const MarkedWords& mark : marks) {
        const QString whole = mark.key + mark.text + mark.key;
        const qsizetype at = rest.indexOf(whole);
        const QString before = at < 0 ? rest : rest.left(at);
        if (!before.isEmpty()) parts.push_back({before, std::nullopt, false});
        parts.push_back({mark.text, mark.style, true});
        rest = text.mid(mark.start + whole.size());
    }
    if (!rest.isEmpty()) parts.push_back({rest, std::nullopt, false});
    return parts;
}

}  // namespace lumvale
