/*
 * Answers translations with parameters by converting the key, names and values to QString and the
 * library's text back to UTF-8.
 */
#include "app/provider/translation_library_port.h"

namespace lumvale {

std::string TranslationLibraryPort::translate(std::string_view key, const Params& params) const {
    TranslationParams named;
    named.reserve(params.size());
    for (const auto& [name, value] : params) named.emplace_back(QString::fromStdString(name), QString::fromStdString(value));
    // A string_view need not end in a null, so its length is passed too.
    return _library.translateWithParams(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())), named)
        .toStdString();
}

}  // namespace lumvale
