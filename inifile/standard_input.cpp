// Standard input as a profile: copied into a file of its own, which a reading command reads
// and an editing command edits as a filter.
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "command_internal.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace inifile_command {

StandardInputCopy::~StandardInputCopy() {
    if (!path_.empty())
        platform::removeFile(path_.c_str());
}

bool StandardInputCopy::make(std::string& reason) {
    std::error_code ignored;
    std::filesystem::path directory = std::filesystem::temp_directory_path(ignored);
    if (directory.empty())
        directory = ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    platform::File copy;
    platform::Error error;
    for (int attempt = 0; attempt < 100 && !copy.isOpen(); ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "inifile-stdin-%016" PRIx64 ".ini",
                      static_cast<std::uint64_t>(random()));
        std::string candidate = (directory / name).string();
        if (copy.open(candidate.c_str(),
                      platform::File::forWrite | platform::File::create |
                          platform::File::exclusive | platform::File::noFollow,
                      &error))
            path_ = candidate;
        else if (error.code() != platform::ErrorCode::alreadyExists)
            break;
    }
    if (!copy.isOpen()) {
        reason = error.message();
        return false;
    }
    std::vector<char> block(1 << 16);
    for (;;) {
        std::size_t got = std::fread(block.data(), 1, block.size(), stdin);
        if (got > 0 && !copy.writeAll(block.data(), got)) {
            reason = copy.lastError().message();
            return false;
        }
        if (got < block.size()) {
            if (std::ferror(stdin)) {
                reason = std::strerror(errno);
                return false;
            }
            break;
        }
    }
    if (!copy.close()) {
        reason = copy.lastError().message();
        return false;
    }
    return true;
}

int runFilter(const Request& request, int (*run)(const Request&)) {
    StandardInputCopy input;
    std::string reason;
    if (!input.make(reason))
        return failWith("cannot read", "standard input", reason);
    nameInMessages(input.path(), "standard input");
    // The name is the copy's for this run alone.
    struct Unnamed {
        ~Unnamed() { nameInMessages("", ""); }
    } unnamed;
    Request onCopy = request;
    onCopy.operands[0] = input.path().c_str();
    int status = run(onCopy);
    if (status == exitFailed || request.commit->dryRun)
        return status;
    // The copy as the edit left it; none when the edit left the profile empty and closing
    // deleted it.
    Output out(stdout);
    platform::File copy;
    platform::Error error;
    if (copy.open(input.path().c_str(), platform::File::forRead, &error)) {
        std::vector<char> block(1 << 16);
        for (std::ptrdiff_t got; (got = copy.read(block.data(), block.size())) != 0;) {
            if (got < 0)
                return failWith("cannot read", "standard input", copy.lastError().message());
            out.put(std::string_view(block.data(), static_cast<std::size_t>(got)));
        }
    } else if (error.code() != platform::ErrorCode::notFound) {
        return failWith("cannot read", "standard input", error.message());
    }
    if (!out.finish())
        return failWith("cannot write", "standard output", out.reason());
    return status;
}

} // namespace inifile_command
