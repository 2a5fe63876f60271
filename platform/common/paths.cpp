// Name handling that is the same on every system: the separators and the wildcard matcher
// (each system says whether its names compare without regard to case).
#include "platform/fs.h"

#include "internal.h"

namespace platform {

std::string systemPath(std::string_view path) {
    std::string result(path);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

namespace detail {

namespace {

char folded(char c, bool foldCase) {
    return foldCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool matchWildcard(std::string_view pattern, std::string_view name, bool foldCase) {
    // A pattern ending in ".*" also matches a name without any extension, as "*.*" and
    // "README.*" do for MS-DOS users.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos &&
        matchWildcard(pattern.substr(0, pattern.size() - 2), name, foldCase))
        return true;

    // Backtracking only to the last star keeps the match linear in practice.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || folded(pattern[p], foldCase) == folded(name[n], foldCase))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace detail

} // namespace platform
