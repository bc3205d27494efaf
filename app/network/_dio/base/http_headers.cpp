/*
 * Keeps header fields in one list and finds them by a linear scan that compares names without
 * regard to ASCII case. Adding appends and so can leave repeats, while setting leaves one field
 * per name. The constructor goes through set, so the last of two equal names in its list wins.
 */
#include "app/network/_dio/base/http_headers.h"

#include <algorithm>

namespace lumvale {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) {
    for (const auto& [name, value] : fields) set(name, value);
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    for (const auto& [key, value] : _fields) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

void HttpHeaders::set(std::string_view name, std::string value) {
    auto first = std::find_if(_fields.begin(), _fields.end(),
                              [&](const Field& f) { return equalsIgnoringCase(f.first, name); });
    if (first == _fields.end()) {
        _fields.emplace_back(std::string(name), std::move(value));
        return;
    }
    // The kept field also keeps its old spelling of the name. Erasing starts after it, so fields
    // A, b, a become A, b.
    first->second = std::move(value);
    _fields.erase(std::remove_if(first + 1, _fields.end(),
                                 [&](const Field& f) { return equalsIgnoringCase(f.first, name); }),
                  _fields.end());
}

void HttpHeaders::add(std::string name, std::string value) { _fields.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(_fields, [&](const Field& f) { return equalsIgnoringCase(f.first, name); });
}

// Repeats within the other set collapse too: of its two Set-Cookie fields, the second remains.
void HttpHeaders::setAll(const HttpHeaders& other) {
    for (const auto& [name, value] : other._fields) set(name, value);
}

}  // namespace lumvale
