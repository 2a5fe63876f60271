// A shell dump assigns only names that no shell reserves, so that evaluating it leaves every
// shell as it was but for the variables it adds: the rule by name, and the dump of a profile
// of every name the shells' manuals give a meaning to, evaluated in each shell.
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_harness.h"

namespace command_test {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string word; in >> word;)
        all.push_back(word);
    return all;
}

// What the dump says on standard error of a key that a shell may give a meaning to.
enum class Refusal { none, upperCase, special };

std::string refusal(Refusal why, const std::string& key) {
    return "inifile: key '" + key + "' in p.ini " +
           (why == Refusal::upperCase ? "has no lower-case letter, and such names are the shells'"
                                      : "names a variable a shell gives a meaning to") +
           "; it was left out (--var-prefix puts every name under a prefix)\n";
}

TEST_F(IniFileCommand, AShellDumpAssignsANameOnlyWhenNoShellReservesIt) {
    struct Names {
        const char* what;
        std::string keys;
        Refusal refused;
    };
    for (const Names& c : std::vector<Names>{
             {.what = "a name without a lower-case letter is the shells', whichever reads it",
     .keys = "PATH MODULE_PATH PROMPT4 PROMPT2 USERNAME FUNCNEST EXECIGNORE TIMEFORMAT "
             "HISTFILE HISTTIMEFORMAT COMP_WORDBREAKS RANDOM SECONDS NULLCMD IFS PS4 ENV "
             "KSH_VERSION PATHSEP HOST MY_SETTING A1 X _ __",
     .refused = Refusal::upperCase},
             {.what = "zsh's lower-case parameters, its modules' and its hook arrays are its own",
             .keys = "argv status path fpath cdpath module_path manpath mailpath psvar watch "
                     "pipestatus signals prompt reply options parameters commands functions "
                     "aliases mapfile history precmd_functions zshexit_functions words killring",
             .refused = Refusal::special},
             {.what = "bash's lower-case parameters are its own",
             .keys = "auto_resume histchars ignoreeof",
             .refused = Refusal::special},
             {.what = "a name of one of the shells' families is theirs in any letter case",
             .keys = "_x zsh_eval_context ZSH_extra Zle_highlight dis_aliases lc_all "
                     "Ld_preload bash_env comp_words zftp_chpwd zcurses_colors zgdbm_tied "
                     "ksh_match Dyld_x zls_colors",
             .refused = Refusal::special},
             {.what = "a name with a lower-case letter outside the families and the list is "
                      "assigned, a case twin of a special name among them",
             .keys = "ps4 Path Argv PATHs my_path pathname home ifs x HOST_name t9 Temp "
                     "a_ status2 zsh bash",
             .refused = Refusal::none},
         }) {
        SCOPED_TRACE(c.what);
        std::string profile;
        std::string assigned;
        std::string told;
        for (const std::string& key : words(c.keys)) {
            profile += key + " = v_" + key + "\n";
            if (c.refused == Refusal::none)
                assigned += key + "='v_" + key + "'\n";
            else
                told += refusal(c.refused, key);
        }
        writeFile(path, profile);
        Outcome o = run({"dump", "-f", "sh", "p.ini"});
        EXPECT_EQ(o.status, c.refused == Refusal::none ? 0 : 2);
        EXPECT_EQ(o.out, assigned);
        EXPECT_EQ(o.err, told);
    }
}

TEST_F(IniFileCommand, APrefixIsTakenOnlyWhenNoNameItMakesCanBeAShells) {
    struct Prefix {
        const char* what;
        const char* prefix;
        std::string reason = ""; // none: taken
    };
    writeFile(path, "PATH = 1\nargv = 2\n_ = 3\nth = 4\n");
    for (const Prefix& c : std::vector<Prefix>{
             {.what = "a prefix with a lower-case letter outside every family is taken",
    .prefix = "cfg_"},
             {.what = "a prefix that a special name only begins is taken", .prefix = "path_"},
             {.what = "a prefix that is no shell name is refused",
             .prefix = "cfg-",
             .reason = "is no shell name"},
             {.what = "an upper-case prefix ending in _ outside the shells' words is taken",
             .prefix = "CFG_"},
             {.what = "an upper-case prefix not ending in _ is refused",
             .prefix = "CFG",
             .reason = "has no lower-case letter and does not end in _, so the names it would "
                       "make can be the shells'"},
             {.what = "an upper-case prefix that begins a shell's underscored names is refused",
             .prefix = "PROMPT_",
             .reason = "can make a name a shell gives a meaning to: PROMPT_..."},
             {.what = "an upper-case prefix that begins another shell's underscored names is "
                      "refused",
             .prefix = "USER_",
             .reason = "can make a name a shell gives a meaning to: USER_..."},
             {.what = "a prefix in a family is refused",
             .prefix = "Zsh_cfg",
             .reason = "can make a name a shell gives a meaning to: zsh_..."},
             {.what = "a prefix that begins a family is refused",
             .prefix = "l",
             .reason = "can make a name a shell gives a meaning to: lc_..."},
             {.what = "a prefix that begins a special name is refused",
             .prefix = "pa",
             .reason = "can make a name a shell gives a meaning to: path"},
             {.what = "a prefix that is a special name is refused",
             .prefix = "precmd_functions",
             .reason = "can make a name a shell gives a meaning to: precmd_functions"},
         }) {
        SCOPED_TRACE(c.what);
        Outcome o = run({"dump", "-f", "sh", std::string("--prefix=") + c.prefix, "p.ini"});
        std::string p = c.prefix;
        if (c.reason.empty()) {
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, p + "PATH='1'\n" + p + "argv='2'\n" + p + "_='3'\n" + p + "th='4'\n");
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "inifile: dump: --prefix '" + p + "' " + c.reason +
                                 "; 'inifile --help' shows the usage\n");
        }
    }
}

// Every name the manuals of bash, dash, ksh, mksh and zsh give a meaning to, as they spell it:
// the variables the shells read or set, those of their line editors, completions and modules.
const char* const shellsOwnNames =
    // bash
    "BASH BASHOPTS BASHPID BASH_ALIASES BASH_ARGC BASH_ARGV BASH_ARGV0 BASH_CMDS BASH_COMMAND "
    "BASH_COMPAT BASH_ENV BASH_EXECUTION_STRING BASH_LINENO BASH_LOADABLES_PATH BASH_REMATCH "
    "BASH_SOURCE BASH_SUBSHELL BASH_VERSINFO BASH_VERSION BASH_XTRACEFD CDPATH CHILD_MAX COLUMNS "
    "COMPREPLY COMP_CWORD COMP_KEY COMP_LINE COMP_POINT COMP_TYPE COMP_WORDBREAKS COMP_WORDS "
    "COPROC DIRSTACK EMACS ENV EPOCHREALTIME EPOCHSECONDS EUID EXECIGNORE FCEDIT FIGNORE FUNCNAME "
    "FUNCNEST GLOBIGNORE GROUPS HISTCMD HISTCONTROL HISTFILE HISTFILESIZE HISTIGNORE HISTSIZE "
    "HISTTIMEFORMAT HOME HOSTFILE HOSTNAME HOSTTYPE IFS IGNOREEOF INPUTRC INSIDE_EMACS LANG LC_ALL "
    "LC_COLLATE LC_CTYPE LC_MESSAGES LC_NUMERIC LC_TIME LINENO LINES MACHTYPE MAIL MAILCHECK "
    "MAILPATH MAPFILE OLDPWD OPTARG OPTERR OPTIND OSTYPE PATH PIPESTATUS POSIXLY_CORRECT PPID "
    "PROMPT_COMMAND PROMPT_DIRTRIM PS0 PS1 PS2 PS3 PS4 PWD RANDOM READLINE_ARGUMENT READLINE_LINE "
    "READLINE_MARK READLINE_POINT REPLY SECONDS SHELL SHELLOPTS SHLVL SRANDOM TIMEFORMAT TMOUT "
    "TMPDIR UID auto_resume histchars ignoreeof "
    // dash, ksh and mksh
    "TERM EDITOR HISTEDIT JOBMAX VISUAL KSH_VERSION EXECSHELL KSHEGID KSHGID KSHUID KSH_MATCH "
    "PATHSEP PGRP USER_ID "
    // zsh
    "ARGC ARGV0 BAUD BUFFER BUFFERLINES CONTEXT CORRECT_IGNORE CORRECT_IGNORE_FILE CPUTYPE CURRENT "
    "CURSOR CUTBUFFER DIRSTACKSIZE EGID ERRNO GID HISTCHARS HISTNO HISTORY_IGNORE HOST IPREFIX "
    "ISEARCHMATCH_ACTIVE ISEARCHMATCH_END ISEARCHMATCH_START ISUFFIX KEYBOARD_HACK KEYMAP KEYS "
    "KEYS_QUEUED_COUNT KEYTIMEOUT LASTABORTEDSEARCH LASTSEARCH LASTWIDGET LBUFFER LISTMAX LOGCHECK "
    "LOGNAME MARK MATCH MBEGIN MEND MODULE_PATH NULLCMD NUMERIC PENDING PERIOD POSTDISPLAY "
    "POSTEDIT "
    "PREBUFFER PREDISPLAY PREFIX PROMPT PROMPT2 PROMPT3 PROMPT4 PROMPT_EOL_MARK PSVAR QIPREFIX "
    "QISUFFIX RBUFFER READNULLCMD REGION_ACTIVE REPORTMEMORY REPORTTIME RPROMPT RPROMPT2 RPS1 RPS2 "
    "SAVEHIST SPROMPT STTY SUFFIX SUFFIX_ACTIVE SUFFIX_END SUFFIX_START TERMINFO TERMINFO_DIRS "
    "TIMEFMT TMPPREFIX TMPSUFFIX TRY_BLOCK_ERROR TRY_BLOCK_INTERRUPT TTY TTYIDLE UNDO_CHANGE_NO "
    "UNDO_LIMIT_NO USERNAME VENDOR WATCH WATCHFMT WIDGET WIDGETFUNC WIDGETSTYLE WORDCHARS "
    "YANK_ACTIVE YANK_END YANK_START ZBEEP ZCURSES_COLORS ZCURSES_COLOR_PAIRS ZDOTDIR ZFTP_HOST "
    "ZFTP_TMOUT ZLE_LINE_ABORTED ZLE_RECURSIVE ZLE_REMOVE_SUFFIX_CHARS ZLE_RPROMPT_INDENT "
    "ZLE_SPACE_SUFFIX_CHARS ZLE_STATE ZLS_COLORS ZLS_COLOURS ZSH_ARGZERO ZSH_EXECUTION_STRING "
    "ZSH_NAME ZSH_PATCHLEVEL ZSH_SCRIPT ZSH_SUBSHELL ZSH_VERSION _ argv cdpath fignore fpath "
    "mailpath manpath match mbegin mend module_path path pipestatus prompt psvar reply signals "
    "status watch zle_bracketed_paste zle_highlight zsh_eval_context zsh_scheduled_events "
    "chpwd_functions periodic_functions precmd_functions preexec_functions "
    "zshaddhistory_functions zshexit_functions aliases builtins commands dirstack dis_aliases "
    "dis_builtins dis_functions dis_functions_source dis_galiases dis_patchars dis_reswords "
    "dis_saliases epochtime errnos funcfiletrace funcsourcetrace funcstack functions "
    "functions_source functrace galiases history historywords jobdirs jobstates jobtexts keymaps "
    "langinfo mapfile modules nameddirs options parameters patchars reswords saliases sysparams "
    "termcap terminfo userdirs usergroups widgets compstate killring region_highlight registers "
    "words zcurses_attrs zcurses_colors zcurses_keycodes zcurses_windows zgdbm_tied "
    // the dynamic loaders
    "LD_PRELOAD LD_LIBRARY_PATH LD_AUDIT DYLD_INSERT_LIBRARIES";

std::string lowerCase(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// One shell's state as it prints it: every variable with its attributes, the functions, the
// options, aliases, traps and the positional parameters. The prelude makes it the shell of a
// user's session; the plain line is how it prints a variable of its own that an assignment
// made, "@" standing for the name; the changing names are those the shell sets itself as it
// runs.
struct Shell {
    const char* name;
    std::string prelude = "";
    std::string state;
    std::string plainLine;
    std::string changing = "";
};

// What every shell prints alike: its options, aliases, traps and positional parameters.
const std::string commonState = "set -o; alias; trap; echo \"$# $*\"";

const std::vector<Shell> shells = {
    {.name = "bash",
     .state = "declare -p; declare -f; shopt -p; " + commonState,
     .plainLine = "declare -- @=\"v_@\"",
     .changing = "_ BASH_LINENO PIPESTATUS"},
    {.name = "dash", .state = "set; " + commonState, .plainLine = "@='v_@'"},
    {.name = "ksh",
     .state = "typeset -p; typeset -f; " + commonState,
     .plainLine = "@=v_@",
     .changing = "_ _AST_FEATURES RANDOM SECONDS"},
    {.name = "mksh",
     .state = "typeset -p; typeset -f; " + commonState,
     .plainLine = "typeset @=v_@",
     .changing = "EPOCHREALTIME RANDOM"},
    // The modules whose parameters an interactive session holds, as completion, the line editor
    // and a user's start files load them.
    {.name = "zsh",
     .prelude = "zmodload zsh/parameter zsh/mapfile zsh/system zsh/datetime zsh/langinfo "
                "zsh/termcap zsh/terminfo zsh/zleparameter zsh/sched zsh/regex zsh/watch zsh/zle "
                "zsh/complete zsh/complist zsh/computil zsh/curses zsh/db/gdbm",
     .state = "typeset -p; functions; " + commonState,
     .plainLine = "typeset @=v_@",
     .changing = "RANDOM"},
};

std::string replaced(std::string text, const std::string& name) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, name);
    return text;
}

// Whether the line of a shell's state is about the variable of this name.
bool isAbout(const std::string& line, const std::string& name) {
    for (const std::string& word : words(line))
        if (word == name || word.rfind(name + "=", 0) == 0)
            return true;
    return false;
}

std::multiset<std::string> lines(const std::string& text) {
    std::multiset<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.insert(line);
    return all;
}

std::multiset<std::string> without(const std::multiset<std::string>& a,
                                   const std::multiset<std::string>& b) {
    std::multiset<std::string> rest = a;
    for (const std::string& line : b)
        if (auto at = rest.find(line); at != rest.end())
            rest.erase(at);
    return rest;
}

std::string shellPath(const char* name) {
    for (const char* folder : {"/usr/bin/", "/bin/"})
        if (std::filesystem::exists(folder + std::string(name)))
            return folder + std::string(name);
    return std::string();
}

// Each shell evaluates the dumps of a profile holding every name of the shells' manuals, in
// their own spelling, in lower case and capitalised, and prints its state before and after:
// the only lines that differ are those of the variables the dumps assigned, each a plain
// variable holding its value, and those of the few variables the shell changes as it runs.
TEST_F(IniFileCommand, EveryShellEvaluatesAHostileDumpToPlainVariablesAndNothingElse) {
    std::map<std::string, std::set<std::string>> sections;
    for (const std::string& name : words(shellsOwnNames)) {
        std::string lower = lowerCase(name);
        std::string capital = lower;
        capital[0] = name[0];
        sections["own"].insert(name);
        sections["lower"].insert(lower);
        sections["capital"].insert(capital);
    }
    std::string profile;
    for (const auto& [section, keys] : sections) {
        profile += "[" + section + "]\n";
        for (const std::string& key : keys)
            profile += key + " = v_" + key + "\n";
    }
    writeFile(path, profile);
    std::vector<std::string> assigned;
    for (const auto& [section, keys] : sections) {
        Outcome o = run({"dump", "-f", "sh", "-s", section, "p.ini"});
        for (const std::string& line : lines(o.out))
            assigned.push_back(line.substr(0, line.find('=')));
    }
    ASSERT_GT(assigned.size(), 100u);

    // Evaluates the dumps in the shell and compares its state before and after.
    auto evaluate = [&](const Shell& s) {
        std::string shell = shellPath(s.name);
        // scripts/packages installs every one of them.
        ASSERT_FALSE(shell.empty()) << "no " << s.name << " here";
        std::filesystem::remove(dir / "before");
        std::filesystem::remove(dir / "after");
        std::string script =
            s.prelude + "\nstate='" + s.state + "'\n" + "eval \"$state\" >before\n";
        for (const auto& [section, keys] : sections)
            script += "eval \"$('" INIFILE_COMMAND "' dump -f sh -s " + section +
                      " p.ini 2>/dev/null)\"\n";
        script += "eval \"$state\" >after\n";
        Outcome o = testing_support::runProgram(
            "/usr/bin/env",
            {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + dir.path().string(), shell, "-c", script},
            dir.path().string(), testing_support::currentEnvironment());
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        std::multiset<std::string> before = lines(readFile(dir / "before"));
        std::multiset<std::string> after = lines(readFile(dir / "after"));
        ASSERT_GT(before.size(), 10u);
        std::multiset<std::string> added = without(after, before);
        std::multiset<std::string> removed = without(before, after);
        for (const std::string& name : assigned) {
            auto plain = added.find(replaced(s.plainLine, name));
            EXPECT_NE(plain, added.end()) << name << " is no plain variable holding its value";
            if (plain != added.end())
                added.erase(plain);
        }
        auto unexpected = [&](const std::string& line) {
            for (const std::string& name : words(s.changing))
                if (isAbout(line, name))
                    return false;
            return true;
        };
        for (const std::string& line : added)
            EXPECT_FALSE(unexpected(line)) << "added: " << line;
        for (const std::string& line : removed)
            EXPECT_FALSE(unexpected(line)) << "removed: " << line;
    };
    for (const Shell& s : shells) {
        SCOPED_TRACE(s.name);
        evaluate(s);
    }
}

} // namespace
} // namespace command_test
