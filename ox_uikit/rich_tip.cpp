/*
 * Turns a tip text into styled rich text in two steps that views call separately. First the text
 * is cut at its keys into parts that carry an optional style and a highlight flag; these cross
 * into QML as a list of maps. Then the maps are read back, missing styles are filled from the two
 * defaults, and the parts become HTML. Nothing is kept between calls, so a view may build or
 * change the list itself.
 */
#include "ox_uikit/rich_tip.h"

#include <QJSValueIterator>
#include <QVariantMap>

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
        // An empty key would match at every position and never move `from` forward, so the loop
        // would not end.
        if (key.isEmpty()) continue;
        qsizetype from = 0;
        while (true) {
            const qsizetype open = text.indexOf(key, from);
            if (open < 0) break;
            // The search resumes behind the opening key. In "a*b*c" with key "*", open is 1 and
            // close is 3, which marks "b" and continues from 4; an unpaired last copy stays plain
            // text.
            const qsizetype close = text.indexOf(key, open + key.size());
            if (close < 0) break;
            marks.push_back({text.mid(open + key.size(), close - open - key.size()), key, info.style, open});
            from = close + key.size();
        }
    }
    if (marks.empty()) return {TipInfo{text, std::nullopt, false}};

    // Marks were gathered key by key, while the parts must follow the order of the text.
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

namespace lumvale {
namespace {

QString cssColor(const QColor& color) {
    // #AARRGGBB keeps the alpha of the kit's translucent text colours.
    return color.name(QColor::HexArgb);
}

std::optional<UITextStyle> styleOf(const QVariant& value) {
    // A missing, null or foreign value counts as no style, which leaves the choice to
    // resolveTipStyles.
    if (!value.isValid() || value.isNull() || !value.canConvert<UITextStyle>()) return std::nullopt;
    return value.value<UITextStyle>();
}

}  // namespace

std::vector<TipInfo> resolveTipStyles(std::vector<TipInfo> parts, const UITextStyle& normal, const UITextStyle& highlight) {
    for (TipInfo& part : parts) {
        if (!part.style) part.style = part.highlighted ? highlight : normal;
    }
    return parts;
}

QString richTipHtml(const std::vector<TipInfo>& parts) {
    QString html;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const TipInfo& part = parts[i];
        const UITextStyle style = part.style.value_or(UITextStyle{});
        QString css = QStringLiteral("color:%1;font-size:%2px;").arg(cssColor(style.color)).arg(style.size);
        if (style.weight > 0) css += QStringLiteral("font-weight:%1;").arg(style.weight);
        // Escaping comes first; done later it would turn the inserted break tags into visible
        // text.
        const QString text = part.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br/>"));
        if (part.highlighted) {
            // The index counts normal parts too, so it points into `parts`. Style and text go in
            // through one arg call, so a "%2" or "%3" in the tip's words is not taken for a
            // placeholder.
            html += QStringLiteral("<a href=\"%1\" style=\"text-decoration:none;%2\">%3</a>").arg(i).arg(css, text);
        } else {
            html += QStringLiteral("<span style=\"%1\">%2</span>").arg(css, text);
        }
    }
    return html;
}

QVariantList UIRichTipText::autoParts(const QString& text, const QJSValue& keysMap) const {
    TipKeys keys;
    // The iterator keeps the order in which the view wrote its keys.
    for (QJSValueIterator it(keysMap); keysMap.isObject() && it.hasNext();) {
        it.next();
        keys.emplace_back(it.name(), KeyInfo{styleOf(it.value().property(QStringLiteral("style")).toVariant())});
    }
    QVariantList parts;
    for (const TipInfo& part : splitTipText(text, keys)) {
        QVariantMap item{{QStringLiteral("text"), part.text}, {QStringLiteral("highlighted"), part.highlighted}};
        // An absent style stays absent, so html can still apply its defaults.
        if (part.style) item.insert(QStringLiteral("style"), QVariant::fromValue(*part.style));
        parts.append(item);
    }
    return parts;
}

QString UIRichTipText::html(const QVariantList& parts, const UITextStyle& normal, const UITextStyle& highlight) const {
    std::vector<TipInfo> tips;
    for (const QVariant& value : parts) {
        const QVariantMap part = value.toMap();
        tips.push_back({part.value(QStringLiteral("text")).toString(), styleOf(part.value(QStringLiteral("style"))),
                        part.value(QStringLiteral("highlighted")).toBool()});
    }
    return richTipHtml(resolveTipStyles(std::move(tips), normal, highlight));
}

}  // namespace lumvale
