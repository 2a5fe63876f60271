// vorlex end to end: the built program run in a scratch directory with a configuration of the
// case's own, its streams, exit status and the files it leaves checked case by case.
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using testing_support::exists;
using testing_support::readFile;
using testing_support::setImmutable;
using testing_support::writeFile;
using vorlex_test::banner;

// A configuration whose templates each record the archiver, the archive and the list file.
const char* const recordingConfig = "ZIP = echo zip %ARCHIVE% %LIST% > ran\n"
                                    "ARJ = echo arj %ARCHIVE% %LIST% > ran\n"
                                    "RAR = echo rar %ARCHIVE% %LIST% > ran\n"
                                    "LHA = echo lha %ARCHIVE% %LIST% > ran\n";

const char* const usage = "Usage: vorlex [Zip|Arj|Rar|Lha] archive listfile\n";
const char* const noConfig = "Unable to read config file\n";
// What the error stream says after the banner when no configuration named after the program
// exists: each place looked, beside the program, in the user's folder, in the system folder.
std::string lookedFor(const std::string& name) {
    return "vorlex: no configuration file; looked for:\n  {bin}/" + name + "\n  {config}/vorlex/" +
           name + "\n  " + SYSTEM_CONFIG_DIR + "/" + name + "\n";
}
const std::string noConfigPlaces = lookedFor("vorlex.cfg");

enum class Start {
    link, // through a symbolic link in bin/, named by its path
    copy, // a copy of the program in bin/, named by its path
    path, // through the link, named by its bare name and found on the search path
};

struct RunCase {
    const char* name;
    const char* config; // written to bin/<configName>; null for none
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files; // made in the work directory
    int status;
    std::string out;     // standard output, exactly
    std::string console; // what follows the banner on the error stream
    std::vector<std::pair<std::string, std::string>> after; // files and their content after
    std::vector<std::string> absent;                        // files that must not exist after
    std::vector<std::string> environment = {};
    const char* programName = "vorlex";
    const char* configName = "vorlex.cfg";
    Start start = Start::link;
    bool readOnlyConfig = false;
    const char* unmovable = nullptr; // a file in the work directory that no rename can move
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

std::string spawning(const std::string& command) { return "Spawning: " + command + "\n\n"; }

const std::string longName = std::string(150, 'n') + ".zip";
const std::string longBackup = std::string(150, 'n') + ".BAK";

std::vector<RunCase> runCases() {
    const std::vector<std::pair<std::string, std::string>> list = {{"l.lst", "a\n"}};
    const std::string zipCommand = spawning("echo zip a.zip l.lst > ran");
    std::vector<RunCase> cases = {
        {"NoArguments", recordingConfig, {}, list, 1, usage, "", {}, {"ran"}},
        {"OneArgument", recordingConfig, {"z"}, list, 1, usage, "", {}, {"ran"}},
        {"TwoArguments", recordingConfig, {"z", "a.zip"}, list, 1, usage, "", {}, {"ran"}},
        {"FourArguments",
         recordingConfig,
         {"z", "a.zip", "l.lst", "x"},
         list,
         1,
         usage,
         "",
         {},
         {"ran"}},
        {"UsageBeforeConfig", nullptr, {"z"}, list, 1, usage, "", {}, {}},

        {"ModeZ",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {}},
        {"ModeZoo",
         recordingConfig,
         {"zoo", "a.zip", "l.lst"},
         list,
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {}},
        {"ModeZip",
         recordingConfig,
         {"Zip", "a.zip", "l.lst"},
         list,
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {}},
        {"ModeZIP",
         recordingConfig,
         {"ZIP", "a.zip", "l.lst"},
         list,
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {}},
        {"ModeArc",
         recordingConfig,
         {"Arc", "a.arj", "l.lst"},
         list,
         0,
         "",
         spawning("echo arj a.arj l.lst > ran"),
         {{"ran", "arj a.arj l.lst\n"}},
         {}},
        {"ModeLzh",
         recordingConfig,
         {"lzh", "a.lzh", "l.lst"},
         list,
         0,
         "",
         spawning("echo lha a.lzh l.lst > ran"),
         {{"ran", "lha a.lzh l.lst\n"}},
         {}},
        {"ModeR",
         recordingConfig,
         {"R", "a.rar", "l.lst"},
         list,
         0,
         "",
         spawning("echo rar a.rar l.lst > ran"),
         {{"ran", "rar a.rar l.lst\n"}},
         {}},
        {"ModeEmpty",
         recordingConfig,
         {"", "a.zip", "l.lst"},
         list,
         1,
         "Unknown archiver mode ''\n",
         "",
         {},
         {"ran"}},
        {"ModeUnknown",
         recordingConfig,
         {"xzip", "a.zip", "l.lst"},
         list,
         1,
         "Unknown archiver mode 'xzip'\n",
         "",
         {},
         {"ran"}},
        {"ModeHighByte",
         recordingConfig,
         {"\xDAzip", "a.zip", "l.lst"},
         list,
         1,
         "Unknown archiver mode '\xDAzip'\n",
         "",
         {},
         {"ran"}},

        {"NoConfigZip",
         nullptr,
         {"z", "a.zip", "l.lst"},
         list,
         1,
         noConfig,
         noConfigPlaces,
         {},
         {"ran"}},
        {"NoConfigArj",
         nullptr,
         {"a", "a.arj", "l.lst"},
         list,
         1,
         noConfig,
         noConfigPlaces,
         {},
         {"ran"}},
        {"NoConfigRar",
         nullptr,
         {"r", "a.rar", "l.lst"},
         list,
         1,
         noConfig,
         noConfigPlaces,
         {},
         {"ran"}},
        {"NoConfigLha",
         nullptr,
         {"l", "a.lzh", "l.lst"},
         list,
         1,
         noConfig,
         noConfigPlaces,
         {},
         {"ran"}},
        {"NoConfigUnknownMode",
         nullptr,
         {"x", "a", "l.lst"},
         list,
         1,
         noConfig,
         noConfigPlaces,
         {},
         {}},
        {"NoConfigEmptyMode",
         nullptr,
         {"", "a", "l.lst"},
         list,
         1,
         noConfig,
         noConfigPlaces,
         {},
         {}},
        {"ReadOnlyConfig",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         list,
         1,
         noConfig,
         "vorlex: '{bin}/vorlex.cfg' is read-only or cannot be read\n",
         {},
         {"ran"},
         {},
         "vorlex",
         "vorlex.cfg",
         Start::link,
         true},
        {"ConfigInTheUserFolderWhenNoneIsBesideTheProgram",
         nullptr,
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"{config}/vorlex/vorlex.cfg", recordingConfig}},
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {}},
        {"ConfigBesideTheProgramComesBeforeTheUserFolder",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"{config}/vorlex/vorlex.cfg", "ZIP = echo wrong > ran\n"}},
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {}},
        {"ReadOnlyConfigBesideTheProgramIsRefusedThoughTheUserFolderHasOne",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"{config}/vorlex/vorlex.cfg", recordingConfig}},
         1,
         noConfig,
         "vorlex: '{bin}/vorlex.cfg' is read-only or cannot be read\n",
         {},
         {"ran"},
         {},
         "vorlex",
         "vorlex.cfg",
         Start::link,
         true},
        {"MissingKeyNamesTheConfigThatWasFound",
         nullptr,
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"{config}/vorlex/vorlex.cfg", "ARJ = echo arj > ran\n"}},
         1,
         "Key 'ZIP' not found in config file '{config}/vorlex/vorlex.cfg'\n",
         "",
         {},
         {"ran"}},

        {"KeyInAnySectionFirstWins",
         "; archivers\n[Old]\nZIP = echo first > ran\n[New]\nZIP = echo second > ran\n",
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         spawning("echo first > ran"),
         {{"ran", "first\n"}},
         {}},
        {"MissingKey",
         "ARJ = echo arj > ran\n",
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"a.zip", "old"}},
         1,
         "Key 'ZIP' not found in config file '{bin}/vorlex.cfg'\n",
         "",
         {{"a.zip", "old"}},
         {"ran", "a.BAK"}},
        {"EmptyConfigIsKept",
         "",
         {"l", "a.lzh", "l.lst"},
         list,
         1,
         "Key 'LHA' not found in config file '{bin}/vorlex.cfg'\n",
         "",
         {{"{bin}/vorlex.cfg", ""}},
         {}},
        {"EmptyTemplate", "ZIP =\n", {"z", "a.zip", "l.lst"}, list, 0, "", spawning(""), {}, {}},
        {"TemplateWithoutPlaceholders",
         "ZIP = echo fixed > ran\n",
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         spawning("echo fixed > ran"),
         {{"ran", "fixed\n"}},
         {}},
        {"RepeatedPlaceholders",
         "ZIP = echo %LIST% %ARCHIVE% %LIST% %ARCHIVE% > ran\n",
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         spawning("echo l.lst a.zip l.lst a.zip > ran"),
         {{"ran", "l.lst a.zip l.lst a.zip\n"}},
         {}},
        {"ArchiveNameHoldingList",
         recordingConfig,
         {"z", "x%LIST%.zip", "l.lst"},
         list,
         0,
         "",
         spawning("echo zip xl.lst.zip l.lst > ran"),
         {{"ran", "zip xl.lst.zip l.lst\n"}},
         {}},
        {"ListNameHoldingArchive",
         recordingConfig,
         {"z", "a.zip", "%ARCHIVE%.lst"},
         {{"%ARCHIVE%.lst", ""}},
         0,
         "",
         spawning("echo zip a.zip %ARCHIVE%.lst > ran"),
         {{"ran", "zip a.zip %ARCHIVE%.lst\n"}},
         {}},
        {"LongCommandAndBackupName",
         "ZIP = echo %ARCHIVE% %ARCHIVE% %ARCHIVE% > ran\n",
         {"z", longName, "l.lst"},
         {{"l.lst", ""}, {longName, "old"}},
         0,
         "Warning: file '" + longName + "' exists, renamed to '" + longBackup + "'\n",
         spawning("echo " + longName + " " + longName + " " + longName + " > ran"),
         {{longBackup, "old"}, {"ran", longName + " " + longName + " " + longName + "\n"}},
         {longName}},

        {"MissingListLeavesArchive",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         {{"a.zip", "old"}},
         1,
         "Response file 'l.lst' does not exist\n",
         "",
         {{"a.zip", "old"}},
         {"a.BAK", "ran"}},
        {"ArchiveWithoutExtensionIsNotMoved",
         recordingConfig,
         {"z", "dist", "l.lst"},
         {{"l.lst", ""}, {"dist.zip", "old"}},
         0,
         "",
         spawning("echo zip dist l.lst > ran"),
         {{"dist.zip", "old"}},
         {"dist.BAK"}},
        {"ExistingArchiveIsMovedFirst",
         "ZIP = test -e %ARCHIVE% && echo taken > ran || echo free > ran\n",
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"a.zip", "old"}},
         0,
         "Warning: file 'a.zip' exists, renamed to 'a.BAK'\n",
         spawning("test -e a.zip && echo taken > ran || echo free > ran"),
         {{"a.BAK", "old"}, {"ran", "free\n"}},
         {"a.zip"}},
        {"ExistingBackupIsReplaced",
         recordingConfig,
         {"z", "sub/a.zip", "l.lst"},
         {{"l.lst", ""}, {"sub/a.zip", "newer"}, {"sub/a.BAK", "older"}},
         0,
         "Warning: file 'sub/a.zip' exists, renamed to 'sub/a.BAK'\n",
         spawning("echo zip sub/a.zip l.lst > ran"),
         {{"sub/a.BAK", "newer"}},
         {"sub/a.zip"}},
        {"BackupThatCannotBeReplaced",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"a.zip", "old"}, {"a.BAK/kept", "kept"}},
         1,
         "Warning: file 'a.zip' exists, renamed to 'a.BAK'\n"
         "Unable to rename 'a.zip' to 'a.BAK'\n",
         "",
         {{"a.zip", "old"}, {"a.BAK/kept", "kept"}},
         {"ran"}},
        {"ArchiveNamedLikeItsBackup",
         recordingConfig,
         {"z", "a.BAK", "l.lst"},
         {{"l.lst", ""}, {"a.BAK", "old"}},
         1,
         "Warning: file 'a.BAK' exists, renamed to 'a.BAK'\n"
         "Unable to rename 'a.BAK' to 'a.BAK'\n",
         "",
         {{"a.BAK", "old"}},
         {"ran"}},
        {"WarningPrecedesArchiverOutput",
         "ZIP = echo from the archiver\n",
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"a.zip", "old"}},
         0,
         "Warning: file 'a.zip' exists, renamed to 'a.BAK'\nfrom the archiver\n",
         spawning("echo from the archiver"),
         {{"a.BAK", "old"}},
         {}},

        {"CommandStatusIsPassedOn",
         "ZIP = exit 7\n",
         {"z", "a.zip", "l.lst"},
         list,
         7,
         "",
         spawning("exit 7"),
         {},
         {}},
        {"CommandEndedBySignal",
         "ZIP = kill -TERM $$\n",
         {"z", "a.zip", "l.lst"},
         list,
         143,
         "",
         spawning("kill -TERM $$"),
         {},
         {}},
        {"InterpreterFromComspec",
         "ZIP = echo $0 > ran\n",
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         spawning("echo $0 > ran"),
         {{"ran", "/bin/bash\n"}},
         {},
         {"COMSPEC=/bin/bash"}},
        {"EmptyComspecMeansShell",
         "ZIP = echo $0 > ran\n",
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         spawning("echo $0 > ran"),
         {{"ran", "/bin/sh\n"}},
         {},
         {"COMSPEC="}},
        {"NoComspecMeansShell",
         "ZIP = echo $0 > ran\n",
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         spawning("echo $0 > ran"),
         {{"ran", "/bin/sh\n"}},
         {}},
        {"InterpreterThatCannotStart",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         list,
         1,
         "Unable to start the command interpreter '/nonexistent/shell': "
         "No such file or directory\n",
         zipCommand,
         {},
         {"ran"},
         {"COMSPEC=/nonexistent/shell"}},

        {"RenamedCopyReadsItsOwnConfig",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {},
         {},
         "pack",
         "pack.cfg",
         Start::copy},
        {"RenamedLinkReadsItsOwnConfig",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         list,
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {},
         {},
         "pack",
         "pack.cfg",
         Start::link},
        {"RenamedProgramIgnoresVorlexConfig",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"{config}/vorlex/vorlex.cfg", recordingConfig}},
         1,
         noConfig,
         lookedFor("pack.cfg"),
         {},
         {"ran"},
         {},
         "pack",
         "vorlex.cfg",
         Start::copy},
        {"FoundOnSearchPathReadsConfigBesideIt",
         recordingConfig,
         {"z", "a.zip", "l.lst"},
         {{"l.lst", ""}, {"vorlex.cfg", "ZIP = echo wrong > ran\n"}},
         0,
         "",
         zipCommand,
         {{"ran", "zip a.zip l.lst\n"}},
         {},
         {},
         "vorlex",
         "vorlex.cfg",
         Start::path},
    };
    // A move that fails after all keeps the archive and the older backup both.
    RunCase unmovable{"FailedMoveKeepsArchiveAndOlderBackup",
                      recordingConfig,
                      {"z", "a.zip", "l.lst"},
                      {{"l.lst", ""}, {"a.zip", "newer"}, {"a.BAK", "older"}},
                      1,
                      "Warning: file 'a.zip' exists, renamed to 'a.BAK'\n"
                      "Unable to rename 'a.zip' to 'a.BAK'\n",
                      "",
                      {{"a.zip", "newer"}, {"a.BAK", "older"}},
                      {"ran"}};
    unmovable.unmovable = "a.zip";
    cases.push_back(unmovable);
    return cases;
}

// The text with {bin} standing for the program's directory and {config} for the user's
// configuration folder.
std::string substitute(std::string text, const std::string& bin, const std::string& config) {
    for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{bin}", bin},
                                     std::pair<std::string, std::string>{"{config}", config}})
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), path);
    return text;
}

class VorlexRun : public testing::TestWithParam<RunCase> {
protected:
    testing_support::ScratchDir scratch;
    std::string bin = scratch / "bin";
    std::string work = scratch / "work";
    std::string userConfig = scratch / "config"; // XDG_CONFIG_HOME, empty unless a case fills it

    std::string inWork(const std::string& name) const {
        return name.starts_with("{") ? substitute(name, bin, userConfig) : work + "/" + name;
    }
};

TEST_P(VorlexRun, Case) {
    const RunCase& c = GetParam();
    namespace fs = std::filesystem;
    fs::create_directories(bin);
    fs::create_directories(work);
    const std::string program = bin + "/" + c.programName;
    if (c.start == Start::copy)
        fs::copy_file(VORLEX_PROGRAM, program);
    else
        fs::create_symlink(VORLEX_PROGRAM, program);
    if (c.config != nullptr) {
        const std::string config = bin + "/" + c.configName;
        writeFile(config, c.config);
        if (c.readOnlyConfig)
            fs::permissions(
                config, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
    }
    for (const auto& [name, content] : c.files) {
        fs::create_directories(fs::path(inWork(name)).parent_path());
        writeFile(inWork(name), content);
    }

    // An immutable file cannot be renamed, even by root; without the right to set that flag a
    // directory without write permission does the same for an ordinary user.
    bool immutable = c.unmovable != nullptr && setImmutable(inWork(c.unmovable), true);
    if (c.unmovable != nullptr && !immutable)
        fs::permissions(work, fs::perms::owner_write, fs::perm_options::remove);

    std::vector<std::string> args{c.start == Start::path ? c.programName : program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> extra = c.environment;
    extra.push_back("XDG_CONFIG_HOME=" + userConfig);
    auto outcome =
        vorlex_test::runProgram(program, args, work, vorlex_test::environmentFor({bin}, extra));
    if (immutable)
        setImmutable(inWork(c.unmovable), false);
    if (c.unmovable != nullptr)
        fs::permissions(work, fs::perms::owner_write, fs::perm_options::add);

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, substitute(c.out, bin, userConfig));
    EXPECT_EQ(outcome.err, banner + substitute(c.console, bin, userConfig));
    for (const auto& [name, content] : c.after) {
        EXPECT_TRUE(exists(inWork(name))) << name;
        EXPECT_EQ(readFile(inWork(name)), content) << name;
    }
    for (const auto& name : c.absent)
        EXPECT_FALSE(exists(inWork(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(Vorlex, VorlexRun, testing::ValuesIn(runCases()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
