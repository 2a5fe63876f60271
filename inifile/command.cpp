// inifile: reads and edits profile files from the command line.
//
//   inifile get      [-s SECTION] [-t bool|int32|int64] [-d DEFAULT] [-p] [--all] FILE KEY
//   inifile set      [-s SECTION] [-t bool|int32|int64] [-p] [--existing] FILE KEY VALUE...
//   inifile del      [-s SECTION] [-p] [--all] FILE KEY...
//   inifile sections FILE
//   inifile keys     [-s SECTION] [--match REGEX] FILE
//   inifile dump     [-s SECTION] [-f ini|lines|sh|json] [--var-prefix P] [--match REGEX]
//                    FILE
//   inifile check    FILE...
//   inifile del-section FILE SECTION
//   inifile merge    FILE SOURCE
//   inifile rename-section FILE OLD NEW
//   inifile rename   -s SECTION FILE OLD NEW
//
// Every editing command also takes --dry-run, --diff, --verbose and --backup[=SUFFIX].
//
// Keys and sections match exactly (ASCII case aside) unless -p asks for the prefix rule; FILE
// (or SOURCE) "-" reads standard input, and an edit of FILE "-" writes the result to standard
// output; writes keep the file's own line ends. The files of
// the command and its words: command_internal.h.
#include "command.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "command_internal.h"
#include "platform/stdio.h"
#include "vorlex/version.h"

namespace inifile_command {

namespace {

const char usageText[] =
    "usage: inifile get      [-s SECTION] [-t bool|int32|int64] [-d DEFAULT] [-p] [--all]\n"
    "                        FILE KEY\n"
    "       inifile set      [-s SECTION] [-t bool|int32|int64] [-p] [--existing]\n"
    "                        FILE KEY VALUE [KEY VALUE]...\n"
    "       inifile del      [-s SECTION] [-p] [--all] FILE KEY...\n"
    "       inifile sections FILE\n"
    "       inifile keys     [-s SECTION] [--match REGEX] FILE\n"
    "       inifile dump     [-s SECTION] [-f ini|lines|sh|json] [--var-prefix P]\n"
    "                        [--match REGEX] FILE\n"
    "       inifile check    FILE...\n"
    "       inifile del-section FILE SECTION\n"
    "       inifile merge    FILE SOURCE\n"
    "       inifile rename-section FILE OLD NEW\n"
    "       inifile rename   -s SECTION FILE OLD NEW\n"
    "       inifile --help | --version\n"
    "\n"
    "  -s, --section=SECTION  the section to read or change (default: the whole file);\n"
    "                         '' is the lines above the first header\n"
    "  -t, --type=TYPE        read or write the value as bool (1/0, true/false, yes/no,\n"
    "                         on/off), int32 or int64 (a signed 32-bit or 64-bit number,\n"
    "                         decimal or 0x hexadecimal); a value of another form is\n"
    "                         status 2; long and int are older names of int32 and int64\n"
    "  -d, --default=TEXT     what get prints when the key is missing\n"
    "  -p, --prefix           match keys and sections by prefix, as the profile class does\n"
    "  -f, --format=FORMAT    dump as ini (default), lines, sh or json\n"
    "      --var-prefix=P     (dump -f sh) put P before every variable name; dump takes\n"
    "                         --prefix=P, its older name, too\n"
    "      --all              (get) print every value of the key, one a line, in file\n"
    "                         order; (del) delete every line of each key\n"
    "      --match=REGEX      (keys, dump) keep only the keys that the POSIX extended\n"
    "                         regular expression matches, ASCII case ignored; one with\n"
    "                         back-references or of over 1000 positions is status 2\n"
    "      --existing         (set) set only keys already there: if one is not, status 1\n"
    "                         and nothing is written\n"
    "\n"
    "The editing commands (set, del, del-section, merge, rename-section, rename):\n"
    "      --dry-run          write nothing, but print the unified diff of what the\n"
    "                         edit would change; the status is the edit's (1 for a\n"
    "                         missing key, 2 for a refusal)\n"
    "      --diff             make the edit and print the same diff\n"
    "      --verbose          say on standard error 'inifile: FILE changed',\n"
    "                         'inifile: FILE unchanged' or, for a dry run,\n"
    "                         'inifile: FILE would change'\n"
    "      --backup[=SUFFIX]  before the new file replaces FILE, keep the old one\n"
    "                         beside it as FILE~ (or FILE followed by SUFFIX)\n"
    "An edit that changes nothing leaves the file untouched. With FILE '-',\n"
    "--dry-run prints the diff in place of the profile; --diff and --backup are\n"
    "refused.\n"
    "\n"
    "A shell dump assigns a key only under a name no shell reserves: one that holds a\n"
    "lower-case letter, begins none of the shells' families (_ bash_ comp_ dis_ dyld_\n"
    "ksh_ lc_ ld_ zcurses_ zftp_ zgdbm_ zle_ zls_ zsh_, in any letter case) and is none\n"
    "of their lower-case parameters (argv, path, status, ignoreeof, ...: inifile(1)\n"
    "lists them). It leaves out, with a message and status 2, every other key, a key\n"
    "that is no shell name and a value holding a NUL byte. --var-prefix=P assigns\n"
    "every key that makes a shell name, as P followed by the key; P must begin no\n"
    "family, be the start of no family or parameter, and hold a lower-case letter or\n"
    "end in _ after a first word that begins none of the shells' own underscored\n"
    "names (cfg_ and CFG_ are fine; p, the start of path, and PROMPT_ are not).\n"
    "\n"
    "The reading commands read every line whole, of any length.\n"
    "\n"
    "check prints each line that does not read as its writer surely meant, as\n"
    "FILE:LINE: what, and exits 1 when there is one.\n"
    "\n"
    "FILE or SOURCE '-' reads standard input; an edit of FILE '-' writes the profile it\n"
    "leaves to standard output.\n"
    "\n"
    "Exit status: 0 done, 1 key or section not found, 2 usage error or failure, a file\n"
    "that cannot be read (a missing one) included.\n";

const OptionSpec sectionOption{'s', "section", true};
const OptionSpec typeOption{'t', "type", true};
const OptionSpec defaultOption{'d', "default", true};
const OptionSpec prefixOption{'p', "prefix", false};
const OptionSpec formatOption{'f', "format", true};
const OptionSpec helpOption{'h', "help", false};
// Long only: -p is the prefix rule of get, set and del. dump's --prefix is the older name of
// --var-prefix, kept for the scripts that use it.
const OptionSpec namePrefixOption{namePrefixLetter, "var-prefix", true};
const OptionSpec oldNamePrefixOption{oldNamePrefixLetter, "prefix", true};
const OptionSpec existingOption{existingLetter, "existing", false};
const OptionSpec allOption{allLetter, "all", false};
const OptionSpec matchOption{matchLetter, "match", true};

const CommandSpec commands[] = {
    {.name = "get",
     .options = {sectionOption, typeOption, defaultOption, prefixOption, allOption, helpOption},
     .fewest = 2,
     .most = 2,
     .checksKeys = true,
     .run = runGet},
    {.name = "set",
     .options =
         withEditOptions({sectionOption, typeOption, prefixOption, existingOption, helpOption}),
     .fewest = 3,
     .pairs = true,
     .writes = true,
     .run = runSet},
    {.name = "del",
     .options = withEditOptions({sectionOption, prefixOption, allOption, helpOption}),
     .fewest = 2,
     .writes = true,
     .checksKeys = true,
     .run = runDel},
    {.name = "sections", .options = {helpOption}, .fewest = 1, .most = 1, .run = runSections},
    {.name = "keys",
     .options = {sectionOption, matchOption, helpOption},
     .fewest = 1,
     .most = 1,
     .run = runKeys},
    {.name = "dump",
     .options = {sectionOption, formatOption, namePrefixOption, oldNamePrefixOption, matchOption,
                 helpOption},
     .fewest = 1,
     .most = 1,
     .run = runDump},
    {.name = "check", .options = {helpOption}, .fewest = 1, .run = runCheck},
    {.name = "del-section",
     .options = withEditOptions({helpOption}),
     .fewest = 2,
     .most = 2,
     .writes = true,
     .namesSections = true,
     .run = runDelSection},
    {.name = "rename-section",
     .options = withEditOptions({helpOption}),
     .fewest = 3,
     .most = 3,
     .writes = true,
     .namesSections = true,
     .run = runRenameSection},
    {.name = "rename",
     .options = withEditOptions({sectionOption, helpOption}),
     .fewest = 3,
     .most = 3,
     .writes = true,
     .checksKeys = true,
     .run = runRename},
    {.name = "merge",
     .options = withEditOptions({helpOption}),
     .fewest = 2,
     .most = 2,
     .writes = true,
     .run = runMerge},
};

int showVersion() {
    std::printf("inifile %s\n", VORLEX_VERSION);
    return std::fflush(stdout) == 0 ? exitDone : exitFailed;
}

const CommandSpec* commandNamed(std::string_view name) {
    for (const CommandSpec& candidate : commands)
        if (name == candidate.name)
            return &candidate;
    return nullptr;
}

// Reads the command line of the command into a request and runs it.
int runCommand(const CommandSpec& command, int argc, char** argv) {
    auto refuse = [&](const std::string& problem) {
        return usageError(std::string(command.name) + ": " + problem);
    };
    ParsedArguments parsed;
    if (std::string problem = parseArguments(argc, argv, 2, command.options, parsed);
        !problem.empty())
        return refuse(problem);
    Request request;
    request.command = command.name;
    bool help = false;
    if (std::string problem = readOptions(parsed, request, help); !problem.empty())
        return refuse(problem);
    if (help)
        return showUsage();
    request.operands = parsed.operands;
    if (std::string problem = checkOperands(command, request); !problem.empty())
        return refuse(problem);
    if (!command.writes)
        return command.run(request);
    if (std::string problem = checkEditOptions(request); !problem.empty())
        return refuse(problem);
    request.commit->diffLabel = request.operands[0];
    int status = std::string_view(request.operands[0]) == "-" ? runFilter(request, command.run)
                                                              : command.run(request);
    return reportEdit(request, status);
}

} // namespace

int showUsage() {
    std::fputs(usageText, stdout);
    return std::fflush(stdout) == 0 ? exitDone : exitFailed;
}

} // namespace inifile_command

int inifileMain(int argc, char** argv) {
    using namespace inifile_command;
    // A profile passes through standard input and output byte for byte, line ends included.
    platform::useBinaryStandardStreams();
    if (argc < 2)
        return usageError("no command");
    std::string_view first = argv[1];
    if (first == "--help" || first == "-h")
        return showUsage();
    if (first == "--version")
        return showVersion();
    const CommandSpec* command = commandNamed(first);
    if (command == nullptr)
        return usageError("unknown command '" + std::string(first) + "'");
    return runCommand(*command, argc, argv);
}
