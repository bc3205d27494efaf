/*
 * Loads the English and Chinese tables from the compiled-in JSON resources and answers key lookups
 * from them. The constructor fills both tables or throws, and the lookups rely on that. The
 * translate methods all go through the one lookup, which reads the current language afresh on each
 * call, so a language change needs no reload.
 */
#include "app/common/langs/translation_library.h"

#include "app/common/langs/current_language.h"
#include "base/json.h"

#include <QFile>

#include <stdexcept>

namespace lumvale {
namespace {

const QString kEnglish = QStringLiteral("en");
const QString kChinese = QStringLiteral("zh");

TranslationTable readTable(const QString& resourcePath) {
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("translation table missing: " + resourcePath.toStdString());
    }
    const QByteArray bytes = file.readAll();
    // With exceptions turned off, malformed input gives a discarded value, which is not an object,
    // so the check below rejects it together with valid JSON of another kind.
    const base::Json json = base::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) throw std::runtime_error("translation table unreadable: " + resourcePath.toStdString());
    TranslationTable table;
    table.reserve(qsizetype(json.size()));
    for (const auto& [key, text] : json.items()) {
        if (!text.is_string()) throw std::runtime_error("translation of " + key + " is not a text");
        table.insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
    }
    return table;
}

}  // namespace

TranslationLibrary::TranslationLibrary(const CurrentLanguage& language) : _language(language) {
    _tables.emplace(kEnglish, readTable(QStringLiteral(":/lumvale/langs/locale_en.json")));
    _tables.emplace(kChinese, readTable(QStringLiteral(":/lumvale/langs/locale_zh.json")));
}

// Null for a language without a table. The pointers stay valid for the library's life, since the
// map is filled only in the constructor.
const TranslationTable* TranslationLibrary::tableOf(const QString& languageCode) const {
    const auto found = _tables.find(languageCode);
    return found == _tables.end() ? nullptr : &found->second;
}

QString TranslationLibrary::resolveAppTitle(std::optional<QStringView> localeName) const {
    const bool chinese = localeName && CurrentLanguage::languageCodeOf(*localeName) == kChinese;
    // Both codes were entered by the constructor, so the pointer is not null here.
    const TranslationTable& table = *tableOf(chinese ? kChinese : kEnglish);
    return table.value(QStringLiteral("app_title"), QStringLiteral("Lumvale"));
}

std::optional<QString> TranslationLibrary::lookup(QStringView key) const {
    // QHash has no heterogeneous lookup in Qt 6.4.
    const QString k = key.toString();
    // For "fr" the first pointer is null and is skipped, leaving English to answer.
    for (const TranslationTable* table : {tableOf(_language.code()), tableOf(kEnglish)}) {
        if (!table) continue;
        const auto found = table->constFind(k);
        if (found != table->constEnd()) return *found;
    }
    return std::nullopt;
}

QString TranslationLibrary::translate(QStringView key) const {
    return lookup(key).value_or(key.toString());
}

QString TranslationLibrary::translateWithParams(QStringView key, const TranslationParams& params) const {
    QString text = translate(key);
    // Order matters when one name begins another: with "n" = "5" applied first, "@name" turns into
    // "5ame", so pass the longer name first. A value that itself contains "@" and a later name is
    // replaced too.
    for (const auto& [name, value] : params) text.replace(u'@' + name, value);
    return text;
}

std::string TranslationLibrary::translateUtf8(std::string_view key) const {
    return translate(QString::fromUtf8(key.data(), qsizetype(key.size()))).toStdString();
}

}  // namespace lumvale
