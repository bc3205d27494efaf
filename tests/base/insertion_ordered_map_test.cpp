/*
 * Checks the order of a map that iterates from oldest to newest: set leaves a present key in its
 * place, put moves it to the end, and takeOldest takes from the front.
 */
#include "base/insertion_ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Copies the pairs in iteration order, so comparing the vectors checks order as well as content.
std::vector<std::pair<std::string, int>> entries(const base::InsertionOrderedMap<std::string, int>& map) {
    return {map.begin(), map.end()};
}

TEST(InsertionOrderedMap, SetKeepsAChangedKeyInPlaceWhilePutMovesItToTheEnd) {
    base::InsertionOrderedMap<std::string, int> map;
    map.put("a", 1);
    map.put("b", 2);
    map.set("c", 3);
    map.set("a", 10);
    EXPECT_EQ(entries(map), (std::vector<std::pair<std::string, int>>{{"a", 10}, {"b", 2}, {"c", 3}}));
    map.put("a", 11);
    EXPECT_EQ(entries(map), (std::vector<std::pair<std::string, int>>{{"b", 2}, {"c", 3}, {"a", 11}}));
    // A key taken out and set again is new: it goes to the end.
    map.take("b");
    map.set("b", 20);
    EXPECT_EQ(entries(map), (std::vector<std::pair<std::string, int>>{{"c", 3}, {"a", 11}, {"b", 20}}));
    EXPECT_EQ(map.takeOldest()->first, "c");
}

}  // namespace
