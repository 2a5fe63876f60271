// vorlex tests run the built program through the common runner, with a search path of their
// own, and compare what it writes after its banner.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/run_program.h"

namespace vorlex_test {

using testing_support::Outcome;
using testing_support::runProgram;

#if defined(_WIN32)
// The environment a program gets: this process's own (the system's variables among them), its
// search path beginning with the given directories, and the extra variables, which replace
// those of their names.
inline std::vector<std::string> environmentFor(const std::vector<std::string>& pathFirst,
                                               const std::vector<std::string>& extra) {
    auto nameOf = [](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('=', 1));
        for (char& c : name)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return name;
    };
    std::string path;
    for (const auto& directory : pathFirst)
        path += directory + ";";
    std::vector<std::string> environment;
    for (const std::string& entry : testing_support::currentEnvironment()) {
        if (nameOf(entry) == "PATH")
            path += entry.substr(5);
        else if (std::none_of(extra.begin(), extra.end(), [&](const std::string& replaced) {
                     return nameOf(replaced) == nameOf(entry);
                 }))
            environment.push_back(entry);
    }
    environment.push_back("PATH=" + path);
    for (const std::string& entry : extra)
        if (entry.find('=') + 1 < entry.size())
            environment.push_back(entry); // "NAME=" leaves the variable unset, as Windows must
    return environment;
}
#else
// The environment a program gets: a search path that starts with the given directories, the
// variables the toolchain needs (the sanitizers' options, HOME for Java), and the extra ones.
inline std::vector<std::string> environmentFor(const std::vector<std::string>& pathFirst,
                                               const std::vector<std::string>& extra) {
    std::string path;
    for (const auto& directory : pathFirst)
        path += directory + ":";
    const char* inherited = std::getenv("PATH");
    path += inherited != nullptr ? inherited : "/usr/bin:/bin";
    std::vector<std::string> environment{"PATH=" + path};
    for (const char* name : {"HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LANG"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}
#endif

// The line and the empty line that every run of vorlex begins with on its error stream.
inline const std::string banner =
    "vorlex v1.0 - packs a distribution with an external archiver [Jan 21 1997]\n\n";

} // namespace vorlex_test
