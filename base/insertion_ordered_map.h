#pragma once
// A map that remembers the order in which its keys were put in, oldest first.
// Putting a key that was taken out makes it the newest, which is how bounded
// tables keep their least recently used entry at the front; `set` changes a
// value where it stands.
#include <cstddef>
#include <iterator>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace base {

template <class Key, class Value, class Hash = std::hash<Key>>
class InsertionOrderedMap {
public:
    using Entry = std::pair<const Key, Value>;
    using iterator = typename std::list<Entry>::iterator;
    using const_iterator = typename std::list<Entry>::const_iterator;

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }

    Value* find(const Key& key) {
        const auto found = _index.find(key);
        return found == _index.end() ? nullptr : &found->second->second;
    }

    // Removes the key's entry and hands back its value.
    std::optional<Value> take(const Key& key) {
        const auto found = _index.find(key);
        if (found == _index.end()) return std::nullopt;
        std::optional<Value> value(std::move(found->second->second));
        _entries.erase(found->second);
        _index.erase(found);
        return value;
    }

    // Puts the value under the key as the newest entry (an existing entry of the
    // key is replaced and moves to the end).
    Value& put(const Key& key, Value value) {
        take(key);
        _entries.emplace_back(key, std::move(value));
        const auto last = std::prev(_entries.end());
        _index.emplace(key, last);
        return last->second;
    }

    // Puts the value under the key in place: an existing entry keeps its
    // position, a new key becomes the newest entry.
    Value& set(const Key& key, Value value) {
        if (Value* existing = find(key)) return *existing = std::move(value);
        return put(key, std::move(value));
    }

    // Removes the oldest entry and hands it back; none when empty.
    std::optional<std::pair<Key, Value>> takeOldest() {
        if (_entries.empty()) return std::nullopt;
        std::pair<Key, Value> oldest(_entries.front().first, std::move(_entries.front().second));
        _index.erase(oldest.first);
        _entries.pop_front();
        return oldest;
    }

    // Removes every entry for which `predicate(key, value)` holds, oldest first,
    // handing each to `removed(key, value)` before it goes.
    template <class Predicate, class Removed>
    void removeIf(Predicate predicate, Removed removed) {
        for (auto it = _entries.begin(); it != _entries.end();) {
            if (predicate(it->first, it->second)) {
                removed(it->first, it->second);
                _index.erase(it->first);
                it = _entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    void clear() {
        _entries.clear();
        _index.clear();
    }

    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

private:
    std::list<Entry> _entries;
    std::unordered_map<Key, iterator, Hash> _index;
};

}  // namespace base
