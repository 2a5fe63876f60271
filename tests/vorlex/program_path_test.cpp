// The program's own path: argument zero with a separator as it stands, a bare name as the
// shell's search of PATH found it, and otherwise the running executable.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../common/run_program.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// Sets PATH for the life of the object and puts the old value back afterwards.
class SearchPath {
public:
    explicit SearchPath(const std::string& value) {
        if (const char* old = std::getenv("PATH"))
            saved_ = old;
        testing_support::setVariable("PATH", value.c_str());
    }
    ~SearchPath() { testing_support::setVariable("PATH", saved_ ? saved_->c_str() : nullptr); }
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

[[maybe_unused]] std::string expand(std::string text, const std::string& scratch) {
    for (auto at = text.find("{d}"); at != std::string::npos; at = text.find("{d}"))
        text.replace(at, 3, scratch);
    if (text == "{self}")
        return fs::read_symlink("/proc/self/exe").string();
    return text;
}

#if defined(_WIN32)
// Windows found the program by its own rules (the extension may be left out of argument zero),
// so the file it loaded is the answer, whatever argument zero and the search path say.
TEST(ProgramPath, IsTheFileTheSystemLoaded) {
    testing_support::ScratchDir scratch(true);
    wchar_t self[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string loaded = testing_support::narrowed(std::wstring(self, length));
    const char* const arguments[] = {"vorlex", "C:\\tools\\vorlex.exe", "./vorlex", "", nullptr};
    for (const char* path : {"", "C:\\nonexistent"}) {
        SearchPath searchPath(path);
        for (const char* argumentZero : arguments)
            EXPECT_EQ(platform::programPath(argumentZero), loaded)
                << (argumentZero ? argumentZero : "(none)") << " with PATH " << path;
    }
}
#else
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
#endif

} // namespace
