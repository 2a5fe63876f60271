// The bash and zsh completions offer the commands, options and values a command line takes
// next, and the sections and keys of the profile it names.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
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
     .offered = {"bool", "int", "long"}},
    {.what = "the formats", .words = {"inifile", "dump", "-f", "j"}, .offered = {"json"}},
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
    {.what = "the sections",
     .words = {"inifile", "del-section", "p.ini", ""},
     .offered = {"db", "net"}},
    {.what = "the sections of a rename",
     .words = {"inifile", "rename-section", "p.ini", "n"},
     .offered = {"net"}},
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

// The words as a shell array's elements, each in single quotes.
std::string arrayOf(const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& w : words) {
        std::string quoted = "'";
        for (char c : w)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        array += quoted + "' ";
    }
    return array;
}

class Completions : public IniFileCommand {
protected:
    // What the completion of the shell offers for the line, sorted.
    std::vector<std::string> offered(const std::string& shell,
                                     const std::vector<std::string>& words) {
        std::string programs = std::filesystem::path(INIFILE_COMMAND).parent_path().string();
        std::string script = "PATH='" + programs + "':$PATH\n";
        if (shell == "bash")
            script += "source '" INIFILE_COMPLETIONS "/bash/inifile'\n"
                      "COMP_WORDS=(" +
                      arrayOf(words) +
                      ")\n"
                      "COMP_CWORD=" +
                      std::to_string(words.size() - 1) +
                      "\n"
                      "_inifile\n"
                      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        else
            script += "compadd() { [[ $1 == -- ]] && shift; print -rl -- \"$@\"; }\n"
                      "_files() { print -r -- p.ini; }\n"
                      "words=(" +
                      arrayOf(words) +
                      ")\n"
                      "CURRENT=" +
                      std::to_string(words.size()) +
                      "\n"
                      "source '" INIFILE_COMPLETIONS "/zsh/_inifile'\n";
        Outcome o =
            testing_support::runProgram("/usr/bin/env", {"env", shell, "-c", script},
                                        dir.path().string(), testing_support::currentEnvironment());
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        return linesOf(o.out);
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
    if (!std::filesystem::exists("/usr/bin/zsh") && !std::filesystem::exists("/bin/zsh"))
        GTEST_SKIP() << "no zsh here";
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

} // namespace
