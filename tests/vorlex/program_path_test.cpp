// The program's own path: argument zero with a separator as it stands, a bare name as the
// shell's search of PATH found it, and otherwise the running executable.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../common/scratch.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// Sets PATH for the life of the object and puts the old value back afterwards.
class SearchPath {
public:
    explicit SearchPath(const std::string& value) {
        if (const char* old = std::getenv("PATH"))
            saved_ = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~SearchPath() {
        if (saved_)
            setenv("PATH", saved_->c_str(), 1);
        else
            unsetenv("PATH");
    }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    std::optional<std::string> saved_;
};

struct PathCase {
    const char* argumentZero; // null for none
    const char* searchPath;   // {d} stands for the scratch directory
    const char* expected;     // {d} as above; {self} for the running executable
};

std::string expand(std::string text, const std::string& scratch) {
    for (auto at = text.find("{d}"); at != std::string::npos; at = text.find("{d}"))
        text.replace(at, 3, scratch);
    if (text == "{self}")
        return fs::read_symlink("/proc/self/exe").string();
    return text;
}

TEST(ProgramPath, FollowsTheShellsWayOfFindingTheProgram) {
    testing_support::ScratchDir scratch(true);
    const std::string d = scratch.path().string();
    // plain/ holds a file that may not be run and a directory of the program's name; only the
    // executable in bin/ counts, as it did for the shell.
    fs::create_directories(d + "/plain/tool/");
    fs::create_directories(d + "/bin");
    testing_support::writeFile(d + "/plain/vorlex", "");
    testing_support::writeFile(d + "/bin/vorlex", "");
    testing_support::writeFile(d + "/bin/tool", "");
    fs::permissions(d + "/bin/vorlex", fs::perms::owner_exec, fs::perm_options::add);
    fs::permissions(d + "/bin/tool", fs::perms::owner_exec, fs::perm_options::add);
    fs::permissions(d + "/plain/vorlex", fs::perms::owner_exec, fs::perm_options::remove);

    const PathCase cases[] = {
        {"/opt/tools/vorlex", "{d}/bin", "/opt/tools/vorlex"},
        {"./vorlex", "{d}/bin", "./vorlex"},
        {"sub/pack", "{d}/bin", "sub/pack"},
        {"vorlex", "{d}/plain:{d}/bin", "{d}/bin/vorlex"},
        {"tool", "{d}/plain:{d}/bin", "{d}/bin/tool"},
        {"vorlex", "/nonexistent::{d}/plain", "./vorlex"}, // empty entry: current directory
        {"vorlex", "{d}/plain", "{self}"},
        {"", "{d}/bin", "{self}"},
        {nullptr, "{d}/bin", "{self}"},
    };
    fs::copy_file(d + "/bin/vorlex", d + "/vorlex");
    fs::permissions(d + "/vorlex", fs::perms::owner_exec, fs::perm_options::add);
    for (const auto& c : cases) {
        SearchPath path(expand(c.searchPath, d));
        EXPECT_EQ(platform::programPath(c.argumentZero), expand(c.expected, d))
            << (c.argumentZero ? c.argumentZero : "(none)") << " with PATH " << c.searchPath;
    }
}

} // namespace
