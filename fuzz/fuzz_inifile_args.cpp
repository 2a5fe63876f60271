// The inifile command's argument handling: the routine behind the command runs with an
// argument list decoded from the input, in a working directory of its own with a profile, a
// read-only profile and a directory in it, its standard input empty and its output caught in
// files. What every run must keep:
//   - it returns (never ends the process) with status 0, 1 or 2;
//   - status 2 comes with a message on standard error, ending in a line feed;
//   - a run of status 2, and any reading command, leaves every file as it was;
//   - what a set of one key accepts (status 0) reads back: get with the same section and
//     matching options prints the value.
//
// Input: the profile's bytes up to the first 0x00, then the arguments after the program's
// name, separated by 0x00 (escapes and runs as in input.h). Slashes and backslashes in the
// arguments become underscores, so that every name stays inside the working directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command.h"
#include "input.h"
#include "workdir.h"

namespace {

int nullFd = -1;
int reportFd = 2; // the standard error the fuzzer was started with
std::string startDir;
std::vector<std::string> ownArguments;
std::vector<char*> ownArgv;

// Every file below the directory with its bytes, and each directory by its name alone.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().lexically_relative(dir).string();
        if (it->is_symlink(error))
            files[name] = "link to " + std::filesystem::read_symlink(it->path(), error).string();
        else if (it->is_directory(error))
            files[name] = "(directory)";
        else
            files[name] = testing_support::readFile(it->path().string());
    }
    return files;
}

std::string fileText(const std::filesystem::path& path) {
    return testing_support::readFile(path.string());
}

[[noreturn]] void wrong(const std::vector<std::string>& arguments, const std::string& what) {
    std::string shown;
    for (const auto& argument : arguments)
        shown += " '" + (argument.size() > 200 ? argument.substr(0, 200) + "..." : argument) + "'";
    dprintf(reportFd, "fuzz_inifile_args: inifile%s: %s\n", shown.c_str(), what.c_str());
    fuzz_workdir::removeAll();
    std::abort();
}

// Runs the command with the arguments in the directory run, its output caught in files of dir;
// its status.
int call(const std::filesystem::path& dir, const std::filesystem::path& run,
         std::vector<char*>& argv) {
    const std::string outPath = (dir / "stdout").string();
    const std::string errPath = (dir / "stderr").string();
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
    if (::chdir(run.c_str()) != 0)
        std::abort();
    const int status = inifileMain(static_cast<int>(argv.size() - 1), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    if (::chdir(startDir.c_str()) != 0)
        std::abort();
    ::dup2(nullFd, 1);
    ::dup2(nullFd, 2);
    return status;
}

// The arguments of a get that reads back what a set of one key wrote: the set's section and
// matching options, its file and key; none for a set of another form (typed values, several
// keys, options run together, a filter).
std::optional<std::vector<std::string>> readBack(const std::vector<std::string>& set) {
    if (set.empty() || set[0] != "set")
        return std::nullopt;
    std::vector<std::string> get = {"get"};
    std::size_t i = 1;
    for (; i < set.size() && set[i].size() > 1 && set[i][0] == '-'; ++i) {
        if (set[i] == "--") {
            ++i;
            break;
        }
        if ((set[i] == "-s" || set[i] == "--section") && i + 1 < set.size()) {
            get.push_back(set[i]);
            get.push_back(set[++i]);
        } else if (set[i] == "-p" || set[i] == "--prefix") {
            get.push_back(set[i]);
        } else {
            return std::nullopt;
        }
    }
    // A set of FILE "-" is a filter, which leaves no file to read back.
    if (set.size() - i != 3 || set[i] == "-")
        return std::nullopt;
    get.push_back("--");
    get.push_back(set[i]);
    get.push_back(set[i + 1]);
    return get;
}

} // namespace

// The command changes directory for its run and its output goes to files: libFuzzer is told
// to write what it saves where it was started and to keep its own output apart from them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startDir = std::filesystem::current_path().string();
    bool prefixGiven = false;
    for (int i = 0; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        if (argument.rfind("-artifact_prefix=", 0) == 0) {
            prefixGiven = true;
            const std::string prefix = argument.substr(std::strlen("-artifact_prefix="));
            if (!prefix.empty() && prefix[0] != '/')
                argument = "-artifact_prefix=" + startDir + "/" + prefix;
        }
        if (argument.rfind("-close_fd_mask=", 0) == 0)
            continue;
        ownArguments.push_back(argument);
    }
    if (!prefixGiven)
        ownArguments.push_back("-artifact_prefix=" + startDir + "/");
    ownArguments.push_back("-close_fd_mask=3");
    for (auto& argument : ownArguments)
        ownArgv.push_back(argument.data());
    ownArgv.push_back(nullptr);
    *argc = static_cast<int>(ownArguments.size());
    *argv = ownArgv.data();

    reportFd = ::dup(2);
    nullFd = ::open("/dev/null", O_RDWR);
    ::dup2(nullFd, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Decoder input(data, size);
    std::string profile;
    input.field(profile, std::string_view("\0", 1), 1 << 16);
    std::vector<std::string> arguments;
    while (!input.atEnd() && arguments.size() < 12) {
        std::string argument;
        input.field(argument, std::string_view("\0", 1), 1 << 12);
        argument.resize(std::strlen(argument.c_str()));
        for (char& c : argument)
            if (c == '/' || c == '\\')
                c = '_';
        arguments.push_back(argument);
    }

    const std::filesystem::path& dir = fuzz_workdir::emptied();
    const std::filesystem::path run = dir / "run";
    std::filesystem::create_directory(run);
    testing_support::writeFile((run / "p.ini").string(), profile);
    testing_support::writeFile((run / "ro.ini").string(), "k=1\r\n");
    ::chmod((run / "ro.ini").c_str(), 0444);
    std::filesystem::create_directory(run / "d");
    const auto before = snapshot(run);

    std::vector<char*> argv;
    std::string name = "inifile";
    argv.push_back(name.data());
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int status = call(dir, run, argv);
    const std::string errors = fileText(dir / "stderr");
    if (status < 0 || status > 2)
        wrong(arguments, "status " + std::to_string(status));
    if (status == 2 && (errors.empty() || errors.back() != '\n'))
        wrong(arguments, "status 2 with the message " + errors);
    const bool reads = !arguments.empty() && (arguments[0] == "get" || arguments[0] == "keys" ||
                                              arguments[0] == "sections" ||
                                              arguments[0] == "dump" || arguments[0] == "check");
    if ((status == 2 || reads) && snapshot(run) != before)
        wrong(arguments, "status " + std::to_string(status) + " and the files changed");
    if (status == 0) {
        if (auto get = readBack(arguments)) {
            std::vector<char*> getArgv = {name.data()};
            for (auto& argument : *get)
                getArgv.push_back(argument.data());
            getArgv.push_back(nullptr);
            const int got = call(dir, run, getArgv);
            const std::string printed = fileText(dir / "stdout");
            if (got != 0 || printed != arguments.back() + "\n")
                wrong(arguments, "the set succeeded, but get gives status " + std::to_string(got) +
                                     " and prints '" + printed + "'");
        }
    }
    return 0;
}
