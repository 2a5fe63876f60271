// The dialects: the rules each reads its lines by, their names, and the dialect a file's path
// tells.
#include <array>

#include "profile_internal.h"

namespace vorlex {

namespace profile_detail {

namespace {

using Rules = DialectRules;
using C = Rules::Continuation;
using Q = Rules::Quotes;
using N = Rules::NameCase;
using H = Rules::HeaderEnd;
using I = Rules::Include;

// In the order of Dialect.
constexpr std::array<DialectRules, 9> table{{
    {.dialect = Dialect::classic,
     .built = true,
     .lineComments = ";#",
     .inlineComments = "",
     .continuation = C::none,
     .quotes = Q::none,
     .separators = "=",
     .sectionCase = N::ignored,
     .subsectionCase = N::ignored,
     .keyCase = N::ignored,
     .lastKeyWins = false,
     .mergeSections = false,
     .header = H::firstBracket,
     .include = I::none,
     .defaultSection = "",
     .keysAboveHeaders = true,
     .trailingBlanks = false,
     .valuelessKeys = false},
    {.dialect = Dialect::git,
     .built = true,
     .lineComments = ";#",
     .inlineComments = ";#",
     .continuation = C::backslashJoined,
     .quotes = Q::toggled,
     .separators = "=",
     .sectionCase = N::folded,
     .subsectionCase = N::exact,
     .keyCase = N::folded,
     .lastKeyWins = true,
     .mergeSections = true,
     .header = H::subsection,
     .include = I::gitPath,
     .defaultSection = "",
     .keysAboveHeaders = false,
     .trailingBlanks = false,
     .valuelessKeys = false},
    {.dialect = Dialect::systemd,
     .built = true,
     .lineComments = ";#",
     .inlineComments = "",
     .continuation = C::backslashSpaced,
     .quotes = Q::none,
     .separators = "=",
     .sectionCase = N::exact,
     .subsectionCase = N::exact,
     .keyCase = N::exact,
     .lastKeyWins = true,
     .mergeSections = true,
     .header = H::wholeLine,
     .include = I::none,
     .defaultSection = "",
     .keysAboveHeaders = false,
     .trailingBlanks = false,
     .valuelessKeys = false},
    {.dialect = Dialect::desktop,
     .built = true,
     .lineComments = "#",
     .inlineComments = "",
     .continuation = C::none,
     .quotes = Q::escaped,
     .separators = "=",
     .sectionCase = N::exact,
     .subsectionCase = N::exact,
     .keyCase = N::exact,
     .lastKeyWins = true,
     .mergeSections = true,
     .header = H::wholeLine,
     .include = I::none,
     .defaultSection = "",
     .keysAboveHeaders = false,
     .trailingBlanks = true,
     .valuelessKeys = false},
    {.dialect = Dialect::php,
     .built = true,
     .lineComments = ";",
     .inlineComments = ";",
     .continuation = C::none,
     .quotes = Q::enclosing,
     .separators = "=",
     .sectionCase = N::exact,
     .subsectionCase = N::exact,
     .keyCase = N::exact,
     .lastKeyWins = true,
     .mergeSections = true,
     .header = H::firstUntrimmed,
     .include = I::none,
     .defaultSection = "",
     .keysAboveHeaders = true,
     .trailingBlanks = false,
     .valuelessKeys = false},
    {.dialect = Dialect::mysql,
     .built = true,
     .lineComments = ";#",
     .inlineComments = "#",
     .continuation = C::none,
     .quotes = Q::bracketed,
     .separators = "=",
     .sectionCase = N::folded,
     .subsectionCase = N::folded,
     .keyCase = N::exact,
     .lastKeyWins = true,
     .mergeSections = true,
     .header = H::firstLeftBlank,
     .include = I::mysql,
     .defaultSection = "",
     .keysAboveHeaders = false,
     .trailingBlanks = false,
     .valuelessKeys = true},
    {.dialect = Dialect::python,
     .built = true,
     .lineComments = ";#",
     .inlineComments = "",
     .continuation = C::indented,
     .quotes = Q::none,
     .separators = "=:",
     .sectionCase = N::exact,
     .subsectionCase = N::exact,
     .keyCase = N::folded,
     .lastKeyWins = true,
     .mergeSections = true,
     .header = H::lastBracket,
     .include = I::none,
     .defaultSection = "DEFAULT",
     .keysAboveHeaders = false,
     .trailingBlanks = false,
     .valuelessKeys = false},
    {.dialect = Dialect::samba,
     .built = false,
     .lineComments = ";#",
     .inlineComments = "",
     .continuation = C::backslashJoined,
     .quotes = Q::none,
     .separators = "=",
     .sectionCase = N::folded,
     .subsectionCase = N::folded,
     .keyCase = N::folded,
     .lastKeyWins = true,
     .mergeSections = true,
     .header = H::firstBracket,
     .include = I::none,
     .defaultSection = "",
     .keysAboveHeaders = false,
     .trailingBlanks = false,
     .valuelessKeys = false},
    {.dialect = Dialect::editorconfig,
     .built = false,
     .lineComments = ";#",
     .inlineComments = "",
     .continuation = C::none,
     .quotes = Q::none,
     .separators = "=",
     .sectionCase = N::exact,
     .subsectionCase = N::exact,
     .keyCase = N::folded,
     .lastKeyWins = true,
     .mergeSections = false,
     .header = H::lastBracket,
     .include = I::none,
     .defaultSection = "",
     .keysAboveHeaders = true,
     .trailingBlanks = false,
     .valuelessKeys = false},
}};

// The position of a name is the value of its Dialect, read in both directions: dialectName indexes
// by the value and dialectFromName casts the index back. A name added out of order shifts every
// one after it, and a list shorter than the declared size would end in empty names, which an empty
// argument would then match.
constexpr std::array<std::string_view, 9> nameTable{
    "classic", "git", "systemd", "desktop", "php", "mysql", "python", "samba", "editorconfig"};

// A text equal to the ending counts as ending with it, so callers that want something before the
// ending also compare sizes.
bool endsWith(std::string_view text, std::string_view end) {
    // The size test must come first: with a text shorter than the ending the unsigned subtraction
    // would wrap and substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Compares whole names, case included, so "Tox.ini" does not match "tox.ini".
bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (name == n)
            return true;
    return false;
}

// Needs at least one character before the suffix: "ssh.service" passes, a bare ".service" does
// not.
bool unitSuffix(std::string_view name) {
    for (std::string_view suffix :
         {".service", ".socket", ".device", ".mount", ".automount", ".swap", ".target", ".path",
          ".timer", ".slice", ".scope", ".network", ".netdev", ".link"})
        if (endsWith(name, suffix) && name.size() > suffix.size())
            return true;
    return false;
}

// The last component of a path, and the one before it ("" where none), "/" and "\" both
// separating.
struct Components {
    std::string_view base, folder;
};
// Cuts twice from the right: "a/b/c" gives the rest "a/b" and the base "c", then the rest gives
// the folder "b". A path that ends with a separator has an empty base. Both results are views into
// path and hold only as long as its characters do.
Components componentsOf(std::string_view path) {
    auto cut = [](std::string_view text) {
        // Both separators are looked for on every platform, so a backslash inside a POSIX file
        // name splits it as well.
        std::size_t at = text.find_last_of("/\\");
        // Without a separator the whole text is the last component and the rest is empty, so the
        // second cut then yields an empty folder.
        return at == std::string_view::npos
                   ? std::make_pair(std::string_view(), text)
                   : std::make_pair(text.substr(0, at), text.substr(at + 1));
    };
    auto [rest, base] = cut(path);
    return {base, cut(rest).second};
}

} // namespace

// Indexes the table directly, so dialect must be one of the enumerators that have a row. The
// reference is to static data and stays valid for the whole program.
const DialectRules& rulesOf(Dialect dialect) { return table[static_cast<std::size_t>(dialect)]; }

} // namespace profile_detail

// The inverse of dialectName. The match is exact, so "Git" gives no dialect, just as an unknown
// name does.
std::optional<Dialect> dialectFromName(std::string_view name) {
    for (std::size_t i = 0; i < profile_detail::nameTable.size(); ++i)
        if (profile_detail::nameTable[i] == name)
            return static_cast<Dialect>(i);
    return std::nullopt;
}

std::string_view dialectName(Dialect dialect) {
    return profile_detail::nameTable[static_cast<std::size_t>(dialect)];
}

// Judges by the path's text alone, case included, and never opens the file. The first test that
// holds wins, so their order matters: "php/tox.ini" is php, because the folder test comes before
// the list that holds "tox.ini".
Dialect dialectForPath(std::string_view path) {
    using profile_detail::endsWith;
    using profile_detail::oneOf;
    auto [base, folder] = profile_detail::componentsOf(path);
    // Besides php.ini and names such as "php-cli.ini", this takes other .ini files by their
    // folder. As conf.d is a common folder name, "php" must also occur somewhere in the path:
    // "/etc/php/conf.d/opcache.ini" is php, while "/etc/app/conf.d/x.ini" falls through to
    // classic.
    if (base == "php.ini" || (base.substr(0, 4) == "php-" && endsWith(base, ".ini")) ||
        (endsWith(base, ".ini") && (folder == "php" || folder == "conf.d") &&
         path.find("php") != std::string_view::npos))
        return Dialect::php;
    if (profile_detail::unitSuffix(base))
        return Dialect::systemd;
    // A .conf file counts when its folder is a unit's name plus ".d": for
    // "ssh.service.d/override.conf" the two characters are dropped and "ssh.service" passes
    // unitSuffix, whereas "conf.d" leaves "conf" and fails. The 5 is the length of ".conf", which
    // rules out a file with nothing before it.
    if (endsWith(base, ".conf") && base.size() > 5 &&
        ((endsWith(folder, ".d") &&
          profile_detail::unitSuffix(folder.substr(0, folder.size() - 2))) ||
         oneOf(folder, {"system", "user", "systemd"})))
        return Dialect::systemd;
    // The sizes 8 and 10 are the lengths of the two endings, so a name must have something before
    // them.
    if ((endsWith(base, ".desktop") && base.size() > 8) ||
        (endsWith(base, ".directory") && base.size() > 10))
        return Dialect::desktop;
    // "config" is too common a name to decide by itself, so its folder must agree: ".git/config"
    // is git, "app/config" is not.
    if (oneOf(base, {".gitconfig", ".gitmodules"}) ||
        (base == "config" && (folder == ".git" || folder == "git")))
        return Dialect::git;
    if (endsWith(base, ".cnf") && base.size() > 4)
        return Dialect::mysql;
    // The path alone decides: samba, like editorconfig below, is returned although its row in the
    // table has built set to false.
    if (base == "smb.conf")
        return Dialect::samba;
    // Full names are listed because endings such as .ini and .cfg are shared by many programs; an
    // "app.ini" outside the php folders ends as classic.
    if (oneOf(base, {"setup.cfg", "tox.ini", "pytest.ini", ".pylintrc", "pylintrc", ".flake8",
                     ".coveragerc", "mypy.ini", ".pypirc"}))
        return Dialect::python;
    if (base == ".editorconfig")
        return Dialect::editorconfig;
    // Whatever no test recognised ends here, an empty path included.
    return Dialect::classic;
}

} // namespace vorlex
