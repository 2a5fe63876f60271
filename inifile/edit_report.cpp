// What an editing command tells of its rewrite: the options that ask for it, and the diff and
// the line it gives once the command has run. The rewrite itself decides, under the writers'
// lock, whether it changes the file, and makes the diff; this only passes it on.
#include <cstring>

#include "command_internal.h"

namespace inifile_command {

std::vector<OptionSpec> withEditOptions(std::vector<OptionSpec> own) {
    own.push_back({dryRunLetter, "dry-run", false});
    own.push_back({diffLetter, "diff", false});
    own.push_back({verboseLetter, "verbose", false});
    own.push_back({backupLetter, "backup", true, true});
    return own;
}

std::string checkEditOptions(const Request& request) {
    if (std::strcmp(request.operands[0], "-") != 0)
        return std::string();
    // The filter's standard output holds the profile it leaves, which no diff may join, and
    // standard input leaves no file to keep.
    if (request.showDiff && !request.commit->dryRun)
        return "--diff cannot share standard output with the profile of FILE '-' (--dry-run "
               "prints the diff alone)";
    if (!request.commit->backupSuffix.empty() && !request.commit->dryRun)
        return "--backup keeps a file, which FILE '-' is not";
    return std::string();
}

int reportEdit(const Request& request, int status) {
    const vorlex::CommitOptions& commit = *request.commit;
    if (status == exitFailed)
        return status;
    if (commit.wantDiff && !commit.diff.empty()) {
        Output out(stdout);
        out.put(commit.diff);
        if (!out.finish())
            return failWith("cannot write", "standard output", out.reason());
    }
    if (request.verbose) {
        std::string file =
            std::strcmp(request.operands[0], "-") == 0 ? "standard input" : request.operands[0];
        tell(file + (!commit.changed ? " unchanged"
                     : commit.dryRun ? " would change"
                                     : " changed"));
    }
    return status;
}

} // namespace inifile_command
