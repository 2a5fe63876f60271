// What a shell dump may assign: names a shell can take, the names the shells keep, and quoting.
#include "command_internal.h"

namespace inifile_command {

namespace {

// The shells keep the names without a lower-case letter: POSIX leaves them to the system and
// the shells, and bash, dash, ksh, mksh and zsh read or set dozens of them (PATH, IFS, PS4,
// FUNCNEST, MODULE_PATH, SECONDS, ...), a set that grows with each release. The names that
// do hold one and still mean something to a shell are few, and each shell documents them:
// they begin one of these families, in any letter case, ...
constexpr std::string_view shellFamilies[] = {
    "_",        // every shell's last argument; zsh's completion system
    "bash_",    // bash
    "comp_",    // bash's completion
    "dis_",     // zsh's tables of disabled aliases, builtins, functions, ...
    "dyld_",    // the dynamic loader of macOS
    "ksh_",     // ksh, mksh
    "lc_",      // the locale
    "ld_",      // the dynamic loader
    "zcurses_", // zsh's curses module
    "zftp_",    // zsh's FTP module
    "zgdbm_",   // zsh's database module
    "zle_",     // zsh's line editor
    "zls_",     // zsh's completion listings
    "zsh_",     // zsh
};
// ... or are one of the shells' lower-case parameters, which are compared exactly, since no
// shell folds the case of a name: bash's few (histchars is ksh's and zsh's too), and zsh's: the
// ones its manual of parameters lists, the arrays of its hook functions, the parameters of its
// modules, of its line editor and of its completion widgets.
constexpr std::string_view shellSpecialNames[] = {
    // bash's, which reads ignoreeof as it reads IGNOREEOF.
    "auto_resume", "histchars", "ignoreeof",
    // zsh's own.
    "argv", "cdpath", "fignore", "fpath", "mailpath", "manpath", "match", "mbegin", "mend",
    "module_path", "path", "pipestatus", "prompt", "psvar", "reply", "signals", "status",
    // The hook arrays, each element of which names a function the shell runs.
    "chpwd_functions", "periodic_functions", "precmd_functions", "preexec_functions",
    "zshaddhistory_functions", "zshexit_functions",
    // The modules' parameters.
    "aliases", "builtins", "commands", "dirstack", "epochtime", "errnos", "funcfiletrace",
    "funcsourcetrace", "funcstack", "functions", "functions_source", "functrace", "galiases",
    "history", "historywords", "jobdirs", "jobstates", "jobtexts", "keymaps", "langinfo", "mapfile",
    "modules", "nameddirs", "options", "parameters", "patchars", "reswords", "saliases",
    "sysparams", "termcap", "terminfo", "userdirs", "usergroups", "watch", "widgets",
    // The line editor's and the completion widgets'.
    "compstate", "killring", "region_highlight", "registers", "words"};

// The words that begin the shells' own upper-case names holding an underscore, as their
// manuals spell them (BASH_ENV, COMP_LINE, PROMPT_COMMAND, READLINE_LINE, MODULE_PATH,
// USER_ID, ...): a name that an upper-case prefix ending in "_" makes can be a shell's only
// when the prefix's first word is one of these, since every other name of theirs holds no "_"
// at all or only after one of these words.
constexpr std::string_view shellUnderscoredWords[] = {
    "bash",     "child",  "comp",   "correct",  "dyld", "history", "inside",  "isearchmatch",
    "keyboard", "keys",   "ksh",    "lc",       "ld",   "module",  "posixly", "prompt",
    "readline", "region", "suffix", "terminfo", "try",  "undo",    "user",    "yank",
    "zcurses",  "zftp",   "zle",    "zls",      "zsh"};

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text begins with start, ASCII case ignored.
bool beginsFolded(std::string_view text, std::string_view start) {
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (lowered(text[i]) != lowered(start[i]))
            return false;
    return true;
}

bool hasLowerCase(std::string_view name) {
    for (char c : name)
        if (c >= 'a' && c <= 'z')
            return true;
    return false;
}

} // namespace

ShellClaim shellClaim(std::string_view name) {
    if (!hasLowerCase(name))
        return ShellClaim::upperCase;
    for (std::string_view family : shellFamilies)
        if (beginsFolded(name, family))
            return ShellClaim::special;
    for (std::string_view special : shellSpecialNames)
        if (name == special)
            return ShellClaim::special;
    return ShellClaim::none;
}

std::string shellPrefixProblem(std::string_view option, std::string_view prefix) {
    std::string quoted = std::string(option) + " '" + std::string(prefix) + "'";
    if (!isShellName(prefix))
        return quoted + " is no shell name";
    if (!hasLowerCase(prefix)) {
        // Names without a lower-case letter are the shells', but one made of a prefix ending
        // in "_" can be theirs only through the underscored names their manuals list.
        if (prefix.back() != '_')
            return quoted + " has no lower-case letter and does not end in _, so the names it " +
                   "would make can be the shells'";
        std::string_view word = prefix.substr(0, prefix.find('_'));
        for (std::string_view taken : shellUnderscoredWords)
            if (word.size() == taken.size() && beginsFolded(word, taken))
                return quoted +
                       " can make a name a shell gives a meaning to: " + std::string(prefix) +
                       "...";
    }
    // Every name the prefix makes begins with it: none may begin a family or a special name.
    for (std::string_view family : shellFamilies)
        if (beginsFolded(prefix, family) || beginsFolded(family, prefix))
            return quoted + " can make a name a shell gives a meaning to: " + std::string(family) +
                   "...";
    for (std::string_view special : shellSpecialNames)
        if (special.substr(0, prefix.size()) == prefix)
            return quoted + " can make a name a shell gives a meaning to: " + std::string(special);
    return std::string();
}

bool isShellName(std::string_view key) {
    if (key.empty() || (key[0] >= '0' && key[0] <= '9'))
        return false;
    for (char c : key)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9')))
            return false;
    return true;
}

void appendShellQuoted(std::string& out, std::string_view value) {
    out += '\'';
    for (std::size_t at = 0;;) {
        std::size_t quote = value.find('\'', at);
        out += value.substr(at, quote - at);
        if (quote == std::string_view::npos)
            break;
        out += "'\\''";
        at = quote + 1;
    }
    out += '\'';
}

} // namespace inifile_command
