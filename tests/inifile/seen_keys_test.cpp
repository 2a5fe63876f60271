// The set of names an enumeration's scope has given: a name is new exactly when no name equal
// to it but for the case of ASCII letters came before, while the scope is small and once it has
// grown into a hash table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seen_keys.h"

namespace {

using vorlex::profile_detail::SeenKeys;

struct Seen {
    const char* what;
    std::vector<std::string> names; // added in order
    std::vector<bool> added;        // whether each was new
};

// Enough different names to go past the short list into the hash table.
std::vector<std::string> many(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

std::vector<Seen> cases() {
    std::vector<Seen> rows = {
        {.what = "a name repeated is seen", .names = {"k", "k"}, .added = {true, false}},
        {.what = "names differing in the case of letters are one",
         .names = {"Name", "NAME", "name"},
         .added = {true, false, false}},
        {.what = "bytes differing by the case bit that are no letters stay apart",
         .names = {"k@", "k`", "k[", "k{", "k@"},
         .added = {true, true, true, true, false}},
        {.what = "a name and a longer one it begins are two",
         .names = {"abc", "abcd", "ab", "abc"},
         .added = {true, true, true, false}},
        {.what = "names equal in their first eight bytes differ after them",
         .names = {"abcdefghX", "abcdefghY", "ABCDEFGHx"},
         .added = {true, true, false}},
        {.what = "short names of the same bytes in another order are two",
         .names = {"ab", "ba", "aba", "aab", "baa", "aba"},
         .added = {true, true, true, true, true, false}},
        {.what = "the empty name is a name", .names = {"", "a", ""}, .added = {true, true, false}},
    };
    // Past the short list: every name once, then each again in capitals.
    Seen grown{.what = "a scope grown into a hash table still tells every name apart",
               .names = {},
               .added = {}};
    for (const std::string& name : many("key", 300)) {
        grown.names.push_back(name);
        grown.added.push_back(true);
    }
    for (const std::string& name : many("KEY", 300)) {
        grown.names.push_back(name);
        grown.added.push_back(false);
    }
    for (const std::string& name : many("a-much-longer-name-", 40)) {
        grown.names.push_back(name);
        grown.added.push_back(true);
    }
    for (const std::string& name : many("A-Much-Longer-Name-", 40)) {
        grown.names.push_back(name);
        grown.added.push_back(false);
    }
    rows.push_back(grown);
    return rows;
}

TEST(SeenKeys, ANameIsNewWhenNoNameEqualButForCaseCameBefore) {
    for (const Seen& c : cases()) {
        SCOPED_TRACE(c.what);
        SeenKeys seen;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(seen.add(c.names[i]), c.added[i]) << c.names[i];
    }
}

TEST(SeenKeys, AClearedSetHasSeenNothing) {
    SeenKeys seen;
    seen.reserve(100);
    for (const std::string& name : many("k", 100))
        EXPECT_TRUE(seen.add(name));
    seen.clear();
    for (const std::string& name : many("K", 100))
        EXPECT_TRUE(seen.add(name));
    EXPECT_FALSE(seen.add("k7"));
}

} // namespace
