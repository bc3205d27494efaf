#pragma once
// Header fields of a request or a response: insertion-ordered, looked up
// without regard to letter case, repeats kept (a response may send several).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvale {

class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    // The first value under `name`, or none.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    // Replaces every field named `name` by one field (kept at the first one's place).
    void set(std::string_view name, std::string value);
    void add(std::string name, std::string value);
    void remove(std::string_view name);
    // `other`'s fields over these, each replacing the fields of its name.
    void setAll(const HttpHeaders& other);

    const std::vector<Field>& fields() const { return _fields; }
    bool empty() const { return _fields.empty(); }

    friend bool operator==(const HttpHeaders&, const HttpHeaders&) = default;

private:
    std::vector<Field> _fields;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace lumvale
