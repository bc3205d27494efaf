#pragma once
// The application's two translation tables and the lookups every screen uses.
#include <QHash>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvale {

class CurrentLanguage;

// Key to text, for one language.
using TranslationTable = QHash<QString, QString>;
// Parameters of `translateWithParams`: (name, value), applied in this order.
using TranslationParams = std::vector<std::pair<QString, QString>>;

// Holds the English and the Chinese table, read once from the compiled-in resources
// when it is constructed, and answers lookups in the current language: that
// language's table, else English, else the key itself. The tables never change.
// Thread rule: UI thread (it reads the current language). It guarantees nothing about
// texts whose placeholders a caller leaves unfilled: they show as written.
class TranslationLibrary {
public:
    // Throws std::runtime_error when a compiled-in table cannot be read (a build fault).
    explicit TranslationLibrary(const CurrentLanguage& language);

    // The tables by language code: exactly "en" and "zh".
    const std::map<QString, TranslationTable>& keys() const { return _tables; }

    // The application title in the language of `localeName` (Chinese for a "zh"
    // locale, English for any other or none); "Lumvale" if the table lacks it.
    QString resolveAppTitle(std::optional<QStringView> localeName = std::nullopt) const;

    // The key's text in the current language, else in English, else the key itself.
    QString translate(QStringView key) const;
    // `translate`, then every "@" followed by a parameter's name replaced by its value,
    // one parameter after the other in the given order.
    QString translateWithParams(QStringView key, const TranslationParams& params) const;
    // The key's text, or none when neither table holds it.
    std::optional<QString> lookup(QStringView key) const;

    // `translate` for callers that keep UTF-8 texts.
    std::string translateUtf8(std::string_view key) const;

private:
    const TranslationTable* tableOf(const QString& languageCode) const;

    const CurrentLanguage& _language;
    std::map<QString, TranslationTable> _tables;
};

}  // namespace lumvale
