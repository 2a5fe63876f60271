// What a shell dump may assign: names a shell can take, the shell's own, and quoting.
#include "command_internal.h"

namespace inifile_command {

namespace {

// The variables that a POSIX shell, bash, ksh or zsh reads itself (for its search paths, its
// prompts and traces, the files it runs at start, how it splits words, what the dynamic
// loader and the locale do) or keeps read-only: a shell dump that assigned one would change
// what the caller's shell does next. Names are compared without regard to case, since zsh
// ties the lower-case path, cdpath, fpath, ... to the upper-case ones.
constexpr std::string_view shellOwnNames[] = {
    "BASHOPTS",
    "BASHPID",
    "CDPATH",
    "COLUMNS",
    "ENV",
    "EUID",
    "FCEDIT",
    "FPATH",
    "GLOBIGNORE",
    "HISTFILE",
    "HOME",
    "IFS",
    "INPUTRC",
    "LANG",
    "LANGUAGE",
    "LINES",
    "MAIL",
    "MAILCHECK",
    "MAILPATH",
    "MANPATH",
    "NLSPATH",
    "OLDPWD",
    "OPTARG",
    "OPTIND",
    "PATH",
    "POSIXLY_CORRECT",
    "PPID",
    "PROMPT",
    "PROMPT_COMMAND",
    "PS0",
    "PS1",
    "PS2",
    "PS3",
    "PS4",
    "PSVAR",
    "PWD",
    "RPROMPT",
    "RPS1",
    "SHELL",
    "SHELLOPTS",
    "TERM",
    "TMOUT",
    "TMPDIR",
    "UID",
    "ZDOTDIR",
};
// The families of such names, by how they begin.
constexpr std::string_view shellOwnPrefixes[] = {"BASH_", "DYLD_", "LC_", "LD_", "ZSH_"};

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

bool isShellOwnName(std::string_view name) {
    for (std::string_view own : shellOwnNames)
        if (sameLetters(name, own))
            return true;
    for (std::string_view family : shellOwnPrefixes)
        if (name.size() > family.size() && sameLetters(name.substr(0, family.size()), family))
            return true;
    return false;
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
