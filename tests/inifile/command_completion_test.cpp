// The bash and zsh completions offer the commands, options and values a command line takes
// next, and the sections and keys of the profile it names: each name as it stands, quoted for
// the line, whatever the profile holds, and nothing in it run.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

struct Completion {
    const char* what;
    std::vector<std::string> words; // the line up to the word completed, which is last
    std::vector<std::string> offered;
};

const Completion completions[] = {
    {.what = "the commands", .words = {"inifile", "re"}, .offered = {"rename", "rename-section"}},
    {.what = "a command's options", .words = {"inifile", "set", "--e"}, .offered = {"--existing"}},
    {.what = "the options of every edit",
     .words = {"inifile", "rename-section", "--d"},
     .offered = {"--diff", "--dry-run"}},
    {.what = "the types",
     .words = {"inifile", "get", "-t", ""},
     .offered = {"bool", "int32", "int64"}},
    {.what = "the formats", .words = {"inifile", "dump", "-f", "j"}, .offered = {"json"}},
    {.what = "the variable prefix by its own name",
     .words = {"inifile", "dump", "--v"},
     .offered = {"--var-prefix"}},
    {.what = "no name for the value of the variable prefix",
     .words = {"inifile", "dump", "--var-prefix", ""},
     .offered = {}},
    {.what = "the file after the variable prefix's value",
     .words = {"inifile", "dump", "--var-prefix", "cfg_", "p."},
     .offered = {"p.ini"}},
    {.what = "the file", .words = {"inifile", "keys", "p."}, .offered = {"p.ini"}},
    {.what = "the keys of the whole file",
     .words = {"inifile", "get", "p.ini", ""},
     .offered = {"host", "port", "top", "user"}},
    {.what = "the keys of the section of -s",
     .words = {"inifile", "get", "-s", "net", "p.ini", ""},
     .offered = {"host", "port"}},
    {.what = "the keys of the section of --section=",
     .words = {"inifile", "del", "--section=db", "p.ini", "u"},
     .offered = {"user"}},
    {.what = "the keys above the first header",
     .words = {"inifile", "rename", "-s", "''", "p.ini", ""},
     .offered = {"top"}},
    {.what = "keys, not values, of set",
     .words = {"inifile", "set", "-s", "net", "p.ini", "host", "h", "p"},
     .offered = {"port"}},
    {.what = "no key for a value of set",
     .words = {"inifile", "set", "-s", "net", "p.ini", "host", ""},
     .offered = {}},
    {.what = "the keys of every later operand of del",
     .words = {"inifile", "del", "-s", "net", "p.ini", "host", "p"},
     .offered = {"port"}},
    {.what = "the keys of del after several keys",
     .words = {"inifile", "del", "p.ini", "host", "user", ""},
     .offered = {"host", "port", "top", "user"}},
    {.what = "no key after the one key of get",
     .words = {"inifile", "get", "p.ini", "host", ""},
     .offered = {}},
    {.what = "no key for the new name of a rename",
     .words = {"inifile", "rename", "-s", "net", "p.ini", "host", ""},
     .offered = {}},
    {.what = "the sections",
     .words = {"inifile", "del-section", "p.ini", ""},
     .offered = {"db", "net"}},
    {.what = "the sections of a rename",
     .words = {"inifile", "rename-section", "p.ini", "n"},
     .offered = {"net"}},
    {.what = "no section for the new name of a rename",
     .words = {"inifile", "rename-section", "p.ini", "net", ""},
     .offered = {}},
    {.what = "nothing read from standard input",
     .words = {"inifile", "get", "-", ""},
     .offered = {}},
    {.what = "nothing from a missing file",
     .words = {"inifile", "get", "nosuch.ini", ""},
     .offered = {}},
};

const std::string completed = "top = 1\n[net]\nhost = h\nport = 1\n[db]\nuser = u\n";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A word as typed in single quotes, each quote in it closed, escaped and reopened.
std::string singleQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A word as typed with a backslash before each character.
std::string backslashed(const std::string& word) {
    std::string quoted;
    for (char c : word)
        quoted += std::string("\\") + c;
    return quoted;
}

// A word as typed in double quotes, with a backslash before the characters they leave special.
std::string doubleQuoted(const std::string& word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '$' || c == '`' || c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The words as a shell array's elements.
std::string arrayOf(const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& w : words)
        array += singleQuoted(w) + " ";
    return array;
}

// The words up to and with the one at upTo, as the line shows them.
std::string lineOf(const std::vector<std::string>& words, std::size_t upTo) {
    std::string line;
    for (std::size_t i = 0; i < words.size() && i <= upTo; i++)
        line += (i == 0 ? "" : " ") + words[i];
    return line;
}

// What a script prints once the completion has run: a line if it ran a command (the marker
// file "x" exists) or assigned the variable x, then each word offered as the shell reads it
// back from the command line.
const char* const readBack = "[[ -e x ]] && echo 'the completion ran a command'\n"
                             "[[ -n ${x+set} ]] && echo 'the completion assigned x'\n"
                             "for word in \"${offered[@]}\"; do\n"
                             "    eval \"set -- $word\"\n"
                             "    if (( $# == 1 )); then printf '%s\\n' \"$1\"\n"
                             "    else printf '%s reads back as %d words\\n' \"$word\" $#; fi\n"
                             "done\n";

// Names that the shell would run, assign, expand, split or take as a pattern or an option if
// a completion evaluated them or put them on the line as they are.
struct Hostile {
    const char* what;
    std::string name;
    bool key;     // can be a key (a key holds no "=")
    bool section; // can be a section (a header ends at the first "]")
};

const Hostile hostileNames[] = {
    {.what = "a command substitution", .name = "$(touch x)", .key = true, .section = true},
    {.what = "a command substitution in backquotes",
     .name = "`touch x`",
     .key = true,
     .section = true},
    {.what = "an expansion that assigns",
     .name = "${x:=$(touch x)}",
     .key = false,
     .section = true},
    {.what = "a command after a separator", .name = "a;touch x", .key = true, .section = true},
    {.what = "a tilde", .name = "~root", .key = true, .section = true},
    {.what = "a star", .name = "*", .key = true, .section = true},
    {.what = "a question mark", .name = "?", .key = true, .section = true},
    {.what = "a bracket expression", .name = "x[a]", .key = true, .section = false},
    {.what = "blanks", .name = "a  b", .key = true, .section = true},
    {.what = "a single quote", .name = "it's", .key = true, .section = true},
    {.what = "double quotes", .name = "say \"hi\"", .key = true, .section = true},
    {.what = "a backslash", .name = "a\\b", .key = true, .section = true},
    {.what = "a leading dash", .name = "-x", .key = true, .section = true},
};

// Where a command line takes a key or a section: its words with the section named ("S", typed
// as quote types it) and the word completed ("C").
struct Place {
    const char* what;
    bool keys; // keys, or else sections
    std::vector<std::string> words;
    std::string (*quote)(const std::string&) = backslashed;
};

const Place places[] = {
    {.what = "the key of get", .keys = true, .words = {"inifile", "get", "--", "p.ini", "C"}},
    {.what = "the key of get in a section",
     .keys = true,
     .words = {"inifile", "get", "-s", "S", "--", "p.ini", "C"},
     .quote = backslashed},
    {.what = "a later key of del",
     .keys = true,
     .words = {"inifile", "del", "-s", "S", "--", "p.ini", "k", "C"},
     .quote = singleQuoted},
    {.what = "the key of a later pair of set",
     .keys = true,
     .words = {"inifile", "set", "--section=S", "--", "p.ini", "k", "v", "C"},
     .quote = doubleQuoted},
    {.what = "the old name of rename",
     .keys = true,
     .words = {"inifile", "rename", "-sS", "--", "p.ini", "C"},
     .quote = singleQuoted},
    {.what = "the section of -s",
     .keys = false,
     .words = {"inifile", "dump", "-s", "C", "--", "p.ini"}},
    {.what = "the section of del-section",
     .keys = false,
     .words = {"inifile", "del-section", "--", "p.ini", "C"}},
    {.what = "the old name of rename-section",
     .keys = false,
     .words = {"inifile", "rename-section", "--", "p.ini", "C"}},
};

// The words of the place with the section and the completed word filled in, and which word
// that is.
std::pair<std::vector<std::string>, std::size_t>
lineAt(const Place& place, const std::string& section, const std::string& typed) {
    std::vector<std::string> words = place.words;
    std::size_t at = 0;
    for (std::size_t i = 0; i < words.size(); i++) {
        std::string& w = words[i];
        if (w == "C") {
            w = typed;
            at = i;
        } else if (w == "S" || w == "-sS" || w == "--section=S") {
            w = w.substr(0, w.size() - 1) + place.quote(section);
        }
    }
    return {words, at};
}

// Starts the shell of its arguments on a terminal, types what the file "setup" holds, then each
// line of the file "lines" followed by a Tab that completes its last word and the Enter that runs
// it, and waits for the line to be run.
const char* const terminalDriver = R"(import os, pty, select, sys, time
setup = open('setup', 'rb').read()
lines = open('lines', 'rb').read().split(b'\0')[:-1]
pid, fd = pty.fork()
if pid == 0:
    os.environ.update(PS1='$ ', INPUTRC='/dev/null', TERM='dumb')
    os.execvp(sys.argv[1], sys.argv[1:])
def until(mark):
    seen, end = b'', time.time() + 20
    while mark not in seen and time.time() < end:
        if select.select([fd], [], [], 0.1)[0]:
            seen += os.read(fd, 4096)
    return mark in seen
os.write(fd, setup)
for line in lines:
    os.write(fd, line + b'\t\n')
    if not until(b'@@ran'):
        sys.exit('no answer to ' + line.decode(errors='replace'))
os.write(fd, b'exit\n')
os.waitpid(pid, 0)
)";

// What each shell is started as, and what is typed before the lines: the completion loaded, and
// the command behind a function that lets the completion list names and, for a line run, keeps
// its last word in the file "ran" and notes whether the variable x is set.
std::pair<std::vector<std::string>, std::string> interactive(const std::string& shell) {
    std::string programs = std::filesystem::path(INIFILE_COMMAND).parent_path().string();
    std::string setup = "PATH=" + singleQuoted(programs) + ":$PATH\n";
    std::vector<std::string> command;
    if (shell == "bash") {
        command = {"bash", "--norc", "--noprofile", "-i"};
        setup += "source '" INIFILE_COMPLETIONS "/bash/inifile'\n";
    } else {
        command = {"zsh", "-f", "-i"};
        setup +=
            "fpath=('" INIFILE_COMPLETIONS "/zsh' $fpath); autoload -Uz compinit; compinit -u -D\n";
    }
    setup +=
        "inifile() { case $1 in keys | sections) command inifile \"$@\" ;;"
        " *) printf '%s\\0' \"${@: -1}\" >>ran; [[ -n ${x+set} ]] && : >assigned; echo '@@'ran ;;"
        " esac; }\n";
    return {command, setup};
}

class Completions : public IniFileCommand {
protected:
    // What the completion of the shell offers for the line whose word at completes, as the shell
    // reads each offer back when it is put on the line, sorted. Bash calls the completion function
    // as readline does; zsh's completion is sourced with its builtins standing in, compadd
    // quoting each word as the real one does unless told it is quoted already (-Q).
    std::vector<std::string> offered(const std::string& shell,
                                     const std::vector<std::string>& words, std::size_t at) {
        std::filesystem::remove(dir.path() / "x");
        std::string programs = std::filesystem::path(INIFILE_COMMAND).parent_path().string();
        std::string script = "PATH='" + programs + "':$PATH\nunset x\n";
        if (shell == "bash")
            script +=
                "source '" INIFILE_COMPLETIONS "/bash/inifile'\n"
                "COMP_WORDS=(" +
                arrayOf(words) + ")\nCOMP_CWORD=" + std::to_string(at) +
                "\nCOMP_LINE=" + singleQuoted(lineOf(words, words.size())) +
                "\nCOMP_POINT=" + std::to_string(lineOf(words, at).size()) +
                "\nCOMP_TYPE=9 COMP_KEY=9\n"
                "_inifile inifile \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
                "offered=(\"${COMPREPLY[@]}\")\n" +
                std::string(readBack);
        else
            script += "offered=()\n"
                      "compadd() {\n"
                      "    local verbatim= word\n"
                      "    while [[ $1 == -* ]]; do\n"
                      "        case $1 in\n"
                      "        --) shift; break ;;\n"
                      "        -Q) verbatim=1 ;;\n"
                      "        *) print -r -- \"compadd given $1\" ;;\n"
                      "        esac\n"
                      "        shift\n"
                      "    done\n"
                      "    for word; do [[ -n $verbatim ]] || word=${(q)word}; "
                      "offered+=(\"$word\"); done\n"
                      "}\n"
                      "_files() { compadd -- p.ini; }\n"
                      "words=(" +
                      arrayOf(words) + ")\nCURRENT=" + std::to_string(at + 1) +
                      "\nsource '" INIFILE_COMPLETIONS "/zsh/_inifile'\n" + readBack;
        Outcome o =
            testing_support::runProgram("/usr/bin/env", {"env", shell, "-c", script},
                                        dir.path().string(), testing_support::currentEnvironment());
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        return linesOf(o.out);
    }

    std::vector<std::string> offered(const std::string& shell,
                                     const std::vector<std::string>& words) {
        return offered(shell, words, words.size() - 1);
    }

    // Accepting a completion puts on the line a word the shell reads back as the name, and a
    // completion in two steps gives the same word: the completion quotes the names for the line
    // once, as the shell does not quote them again.
    void expectTypedNamesReadBack(const std::string& shell) {
        // Two names that one Tab completes as far as they agree, past a colon, which would end the
        // word for the next Tab if the first left it unquoted.
        std::vector<std::string> names{"k", "m:n-first", "m:n-second"};
        for (const Hostile& h : hostileNames)
            if (h.key)
                names.push_back(h.name);
        std::string profile;
        for (const std::string& name : names)
            profile += name + " = 1\n";
        writeFile(path, profile);
        // Each line types the shortest beginning of a name that no other name shares.
        std::string lines;
        for (const std::string& name : names) {
            std::size_t length = 1;
            while (std::count_if(names.begin(), names.end(), [&](const std::string& n) {
                       return n.compare(0, length, name, 0, length) == 0;
                   }) > 1)
                length++;
            lines += "inifile get -- p.ini " + backslashed(name.substr(0, length)) + '\0';
        }
        lines += std::string("inifile get -- p.ini m\tf") + '\0';
        // A file's name, which the shell's own file completion quotes.
        writeFile((dir.path() / "a file.ini").string(), "");
        lines += std::string("inifile check a\\ f") + '\0';
        std::vector<std::string> expected = names;
        expected.push_back("m:n-first");
        expected.push_back("a file.ini");
        auto [command, setup] = interactive(shell);
        writeFile((dir.path() / "setup").string(), setup);
        writeFile((dir.path() / "lines").string(), lines);
        writeFile((dir.path() / "drive.py").string(), terminalDriver);
        std::vector<std::string> args{"env", "python3", "drive.py"};
        args.insert(args.end(), command.begin(), command.end());
        Outcome o = testing_support::runProgram("/usr/bin/env", args, dir.path().string(),
                                                testing_support::currentEnvironment());
        ASSERT_EQ(o.status, 0) << o.err;
        std::vector<std::string> ran;
        std::istringstream words(readFile((dir.path() / "ran").string()));
        for (std::string word; std::getline(words, word, '\0');)
            ran.push_back(word);
        EXPECT_EQ(ran, expected);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "x")) << "the completion ran a command";
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "assigned"))
            << "the completion assigned x";
    }

    // Every place offers each hostile name as it is, typed or not, and runs nothing: the shell
    // reads back from the line exactly the name, beside the plain name "k" that every profile
    // holds.
    void expectHostileNamesOfferedAsTheyAre(const std::string& shell) {
        for (const Hostile& h : hostileNames) {
            SCOPED_TRACE(h.what);
            std::string section = h.section ? h.name : "s";
            std::string profile = "k = 1\n" + (h.key ? h.name + " = 1\n" : "") + "[k]\nk = 1\n[" +
                                  section + "]\nk = 1\n" + (h.key ? h.name + " = 1\n" : "");
            writeFile(path, profile);
            for (const Place& place : places) {
                SCOPED_TRACE(place.what);
                bool holds = place.keys ? h.key : h.section;
                std::vector<std::string> all{"k"};
                if (holds || !place.keys)
                    all.push_back(place.keys ? h.name : section);
                std::sort(all.begin(), all.end());
                auto [words, at] = lineAt(place, section, "");
                EXPECT_EQ(offered(shell, words, at), all);
                if (holds) {
                    auto [typedWords, typedAt] = lineAt(place, section, backslashed(h.name));
                    std::vector<std::string> given = offered(shell, typedWords, typedAt);
                    // zsh matches the word typed itself; the stand-ins offer everything.
                    if (shell == "zsh")
                        std::erase_if(
                            given, [&](const std::string& o) { return o.rfind(h.name, 0) != 0; });
                    EXPECT_EQ(given, std::vector<std::string>{h.name});
                }
            }
        }
    }
};

TEST_F(Completions, BashOffersWhatTheLineTakesNext) {
    writeFile(path, completed);
    for (const Completion& c : completions) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(offered("bash", c.words), c.offered);
    }
}

TEST_F(Completions, ZshOffersWhatTheLineTakesNext) {
    // zsh is one of the packages the tests need: without it this test fails, never skips.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/zsh") || std::filesystem::exists("/bin/zsh"))
        << "zsh is missing: scripts/deps installs it";
    writeFile(path, completed);
    for (const Completion& c : completions) {
        SCOPED_TRACE(c.what);
        // zsh filters by the word typed itself; the stubs here offer everything.
        std::vector<std::string> expected;
        std::vector<std::string> all = offered("zsh", c.words);
        for (const std::string& name : all)
            if (name.rfind(c.words.back(), 0) == 0)
                expected.push_back(name);
        EXPECT_EQ(expected, c.offered);
    }
}

TEST_F(Completions, BashPutsEachHostileNameOnTheLineAsItIs) { expectTypedNamesReadBack("bash"); }

TEST_F(Completions, ZshPutsEachHostileNameOnTheLineAsItIs) { expectTypedNamesReadBack("zsh"); }

TEST_F(Completions, BashOffersHostileNamesAsTheyAreAndRunsNothing) {
    expectHostileNamesOfferedAsTheyAre("bash");
}

TEST_F(Completions, ZshOffersHostileNamesAsTheyAreAndRunsNothing) {
    expectHostileNamesOfferedAsTheyAre("zsh");
}

} // namespace
