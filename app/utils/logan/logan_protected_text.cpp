#include "app/utils/logan/logan_protected_text.h"

#include "app/utils/logan/logan_sanitizer_internal.h"

#include <string_view>

namespace lumvale {

using namespace Qt::StringLiterals;

ProtectedLogText::ProtectedLogText(const QString& text, const QString& token) : _text(text), _token(token) {}

QString ProtectedLogText::save(const QString& original) {
    if (_saved.isEmpty()) {
        while (logan_sanitizer::holds(_text, _token)) _token.prepend(u'_');
        _text.clear();
    }
    _saved.append(original);
    return _token + QString::number(_saved.size() - 1) + u"__"_s;
}

QString ProtectedLogText::restore(const QString& text) const {
    if (_saved.isEmpty()) return text;
    // One pass: each placeholder is the token, a number written without leading zeros, and
    // "__". A saved text may itself hold placeholders of texts saved before it (a preserved
    // value that contained another one); those are restored too.
    QString out;
    out.reserve(text.size());  // at least what is left once the placeholders are taken out
    // A plain search: cheaper than QString's for a token of this length.
    const std::u16string_view haystack(QStringView(text).utf16(), static_cast<std::size_t>(text.size()));
    const std::u16string_view token(QStringView(_token).utf16(), static_cast<std::size_t>(_token.size()));
    const auto next = [&](qsizetype from) {
        const std::size_t found = haystack.find(token, static_cast<std::size_t>(from));
        return found == std::u16string_view::npos ? qsizetype{-1} : static_cast<qsizetype>(found);
    };
    qsizetype from = 0;
    qsizetype at = 0;
    while ((at = next(at)) >= 0) {
        qsizetype end = at + _token.size();
        const qsizetype digits = end;
        while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128) ++end;
        const QStringView number = QStringView(text).mid(digits, end - digits);
        bool ok = false;
        const qsizetype index = number.toLongLong(&ok);
        const bool canonical = ok && !number.isEmpty() && (number.size() == 1 || number[0] != u'0');
        if (canonical && index < _saved.size() && QStringView(text).mid(end, 2) == u"__"_s) {
            out += QStringView(text).mid(from, at - from);
            const QString& saved = _saved[index];
            out += logan_sanitizer::holds(saved, _token) ? restore(saved) : saved;
            at = end + 2;
            from = at;
        } else {
            ++at;
        }
    }
    out += QStringView(text).mid(from);
    return out;
}
using namespace Qt::StringLiterals;

}  // namespace lumvale
