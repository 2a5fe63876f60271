// vorlex.exe end to end on Windows: the built program copied into a scratch folder with a
// configuration of the case's own, its templates run by cmd.exe, its streams, exit status and
// the files it leaves checked case by case.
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

// Templates that each record the archiver, the archive and the list file; cmd.exe's echo ends
// the line with CR LF, and a blank before the > would be written too.
const char* const recordingConfig = "ZIP = echo zip %ARCHIVE% %LIST%>ran\r\n"
                                    "ARJ = echo arj %ARCHIVE% %LIST%>ran\r\n"
                                    "RAR = echo rar %ARCHIVE% %LIST%>ran\r\n"
                                    "LHA = echo lha %ARCHIVE% %LIST%>ran\r\n";

// Expected on standard output, not the error stream, when the program is started without
// arguments; the exit status is then 1.
const char* const usage = "Usage: vorlex [Zip|Arj|Rar|Lha] archive listfile\n";
// Standard output carries this same line whether the configuration file is missing or is marked
// read-only. Only the error stream tells the two apart, which is why those cases also set
// consoleHas.
const char* const noConfig = "Unable to read config file\n";
// Shared tail of the messages that refuse a file name. The case puts the name's role, the
// character and its hex code in front, as in "The archive name holds the character & (0x26)".
const std::string refused = ", which cannot be passed safely to the command interpreter\n";

// Builds the error stream text for a command about to run, with the template's placeholders
// already filled in. "echo zip %ARCHIVE% %LIST%>ran" with a.zip and l.lst is expected as
// "Spawning: echo zip a.zip l.lst>ran" and then an empty line.
std::string spawning(const std::string& command) { return "Spawning: " + command + "\n\n"; }

// One run of the program: what is set up, how it is called and what must be left behind. The cases
// use designated initializers, which have to follow the order of declaration, so moving a field
// here means reordering the cases that name it.
struct RunCase {
    const char* name;
    const char* config; // written to bin/<program>.cfg; null for none
    // Arguments after the program name; the test body puts the program's path in front.
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files; // made in the work directory
    int status;
    std::string out;     // standard output, exactly
    std::string console; // what follows the banner on the error stream, exactly
    std::vector<std::pair<std::string, std::string>> after = {}; // files and their content
    std::vector<std::string> absent = {};                        // files that must not exist
    // Extra NAME=value entries for the program's environment.
    std::vector<std::string> environment = {};
    // Stem of both the copied executable and its configuration file, so "pack" gives pack.exe and
    // pack.cfg.
    const char* programName = "vorlex";
    // Has an effect only when config is not null.
    bool readOnlyConfig = false;
    // Must also be listed in files, because the file is locked after those have been written.
    const char* unmovable = nullptr;  // a file in the work directory that no rename can move
    // When set, console is ignored and the error stream needs only to start with the banner and
    // hold this text somewhere.
    const char* consoleHas = nullptr; // instead of console: a text the error stream holds
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// The list file for cases that need one to exist but do not depend on what it holds.
const std::vector<std::pair<std::string, std::string>> list = {{"l.lst", "a\r\n"}};

// Builds the table of cases. Those that must stop before any command is started list "ran" in
// absent: the recording templates create that file, so its absence shows that no template ran.
std::vector<RunCase> runCases() {
    const std::string zipCommand = spawning("echo zip a.zip l.lst>ran");
    // The archive "xzip" must not match Zip although it ends in it. In the backup case a.zip holds
    // "newer" and a.BAK "older"; afterwards a.BAK holds "newer" and a.zip is gone, since the echo
    // template creates no new archive. When the move fails, both files must keep their content and
    // nothing may run. PWNED would appear only if part of a file name were run as a command of its
    // own.
    return {
        {.name = "NoArguments",
         .config = recordingConfig,
         .args = {},
         .files = list,
         .status = 1,
         .out = usage,
         .console = "",
         .absent = {"ran"}},
        {.name = "ModeZip",
         .config = recordingConfig,
         .args = {"Zip", "a.zip", "l.lst"},
         .files = list,
         .status = 0,
         .out = "",
         .console = zipCommand,
         .after = {{"ran", "zip a.zip l.lst\r\n"}}},
        {.name = "ModeArc",
         .config = recordingConfig,
         .args = {"Arc", "a.arj", "l.lst"},
         .files = list,
         .status = 0,
         .out = "",
         .console = spawning("echo arj a.arj l.lst>ran"),
         .after = {{"ran", "arj a.arj l.lst\r\n"}}},
        {.name = "ModeLzh",
         .config = recordingConfig,
         .args = {"lzh", "a.lzh", "l.lst"},
         .files = list,
         .status = 0,
         .out = "",
         .console = spawning("echo lha a.lzh l.lst>ran"),
         .after = {{"ran", "lha a.lzh l.lst\r\n"}}},
        {.name = "ModeR",
         .config = recordingConfig,
         .args = {"R", "a.rar", "l.lst"},
         .files = list,
         .status = 0,
         .out = "",
         .console = spawning("echo rar a.rar l.lst>ran"),
         .after = {{"ran", "rar a.rar l.lst\r\n"}}},
        {.name = "ModeUnknown",
         .config = recordingConfig,
         .args = {"xzip", "a.zip", "l.lst"},
         .files = list,
         .status = 1,
         .out = "Unknown archiver mode 'xzip'\n",
         .console = "",
         .absent = {"ran"}},
        {.name = "CommandsExitStatusPassedOn",
         .config = "ZIP = exit /b 7\r\n",
         .args = {"z", "a.zip", "l.lst"},
         .files = list,
         .status = 7,
         .out = "",
         .console = spawning("exit /b 7")},
        {.name = "ComspecNamesTheInterpreter",
         .config = recordingConfig,
         .args = {"z", "a.zip", "l.lst"},
         .files = list,
         .status = 0,
         .out = "",
         .console = zipCommand,
         .after = {{"ran", "zip a.zip l.lst\r\n"}},
         .environment = {"COMSPEC=C:\\windows\\system32\\cmd.exe"}},
        {.name = "NoComspecMeansCmd",
         .config = recordingConfig,
         .args = {"z", "a.zip", "l.lst"},
         .files = list,
         .status = 0,
         .out = "",
         .console = zipCommand,
         .after = {{"ran", "zip a.zip l.lst\r\n"}},
         .environment = {"COMSPEC="}},
        {.name = "InterpreterThatCannotStart",
         .config = recordingConfig,
         .args = {"z", "a.zip", "l.lst"},
         .files = list,
         .status = 1,
         .out = "Unable to start the command interpreter 'C:\\nonexistent\\shell.exe': "
                "No such file or directory\n",
         .console = zipCommand,
         .absent = {"ran"},
         .environment = {"COMSPEC=C:\\nonexistent\\shell.exe"}},
        {.name = "ExistingArchiveGoesToBakReplacingTheOlder",
         .config = recordingConfig,
         .args = {"z", "a.zip", "l.lst"},
         .files = {{"l.lst", ""}, {"a.zip", "newer"}, {"a.BAK", "older"}},
         .status = 0,
         .out = "Warning: file 'a.zip' exists, renamed to 'a.BAK'\n",
         .console = zipCommand,
         .after = {{"a.BAK", "newer"}, {"ran", "zip a.zip l.lst\r\n"}},
         .absent = {"a.zip"}},
        {.name = "FailedMoveKeepsArchiveAndOlderBackup",
         .config = recordingConfig,
         .args = {"z", "a.zip", "l.lst"},
         .files = {{"l.lst", ""}, {"a.zip", "newer"}, {"a.BAK", "older"}},
         .status = 1,
         .out = "Warning: file 'a.zip' exists, renamed to 'a.BAK'\n"
                "Unable to rename 'a.zip' to 'a.BAK'\n",
         .console = "",
         .after = {{"a.zip", "newer"}, {"a.BAK", "older"}},
         .absent = {"ran"},
         .unmovable = "a.zip"},
        {.name = "MissingListFile",
         .config = recordingConfig,
         .args = {"z", "a.zip", "l.lst"},
         .files = {},
         .status = 1,
         .out = "Response file 'l.lst' does not exist\n",
         .console = "",
         .absent = {"ran"}},
        {.name = "AmpersandInArchiveName",
         .config = recordingConfig,
         .args = {"z", "a&echo PWNED>PWNED&.zip", "l.lst"},
         .files = list,
         .status = 1,
         .out = "The archive name holds the character & (0x26)" + refused,
         .console = "",
         .absent = {"ran", "PWNED"}},
        {.name = "PercentInListName",
         .config = recordingConfig,
         .args = {"z", "a.zip", "%PATH%.lst"},
         .files = list,
         .status = 1,
         .out = "The response file name holds the character % (0x25)" + refused,
         .console = "",
         .absent = {"ran"}},
        {.name = "QuoteInArchiveName",
         .config = "ZIP = echo \"%ARCHIVE%\">ran\r\n",
         .args = {"z", "a\" & echo PWNED>PWNED & \".zip", "l.lst"},
         .files = list,
         .status = 1,
         .out = "The archive name holds the character \" (0x22)" + refused,
         .console = "",
         .absent = {"ran", "PWNED"}},
        {.name = "NoConfig",
         .config = nullptr,
         .args = {"z", "a.zip", "l.lst"},
         .files = list,
         .status = 1,
         .out = noConfig,
         .console = "",
         .absent = {"ran"},
         .consoleHas = "no configuration file; looked for:"},
        {.name = "ReadOnlyConfig",
         .config = recordingConfig,
         .args = {"z", "a.zip", "l.lst"},
         .files = list,
         .status = 1,
         .out = noConfig,
         .console = "",
         .absent = {"ran"},
         .readOnlyConfig = true,
         .consoleHas = "cannot open the configuration file"},
        {.name = "RenamedCopyReadsItsOwnConfig",
         .config = recordingConfig,
         .args = {"z", "a.zip", "l.lst"},
         .files = list,
         .status = 0,
         .out = "",
         .console = zipCommand,
         .after = {{"ran", "zip a.zip l.lst\r\n"}},
         .programName = "pack"},
    };
}

// GoogleTest builds a new fixture for each case, so no files carry over from one case to the next.
class VorlexRun : public testing::TestWithParam<RunCase> {
protected:
    // Has to stay the first member: the paths below are initialized from it, in order of
    // declaration.
    testing_support::ScratchDir scratch;
    // Holds the executable and its configuration, apart from the work directory where the
    // templates write.
    std::string bin = scratch / "bin";
    std::string work = scratch / "work";
    // Only handed over as a path; the test never creates this directory.
    std::string userConfig = scratch / "config";
};

// Sets up the directories, runs the program once and then compares. The set-up order matters:
// files are written before they are made read-only or locked, and the lock is lifted before the
// results are checked.
TEST_P(VorlexRun, Case) {
    const RunCase& c = GetParam();
    namespace fs = std::filesystem;
    fs::create_directories(bin);
    fs::create_directories(work);
    const std::string program = bin + "\\" + c.programName + ".exe";
    // Running a copy lets a case choose the program's name and place a configuration beside it. A
    // failed copy throws, which fails the case.
    fs::copy_file(VORLEX_PROGRAM, program);
    if (c.config != nullptr) {
        const std::string config = bin + "\\" + c.programName + ".cfg";
        writeFile(config, c.config);
        if (c.readOnlyConfig)
            testing_support::makeReadOnly(config);
    }
    for (const auto& [name, content] : c.files)
        writeFile(work + "\\" + name, content);
    // Stops the case if the lock cannot be set; otherwise the rename could succeed and the failure
    // would be blamed on the program.
    ASSERT_TRUE(c.unmovable == nullptr || setImmutable(work + "\\" + c.unmovable, true));

    // The first element is the program's own path, as argv[0] by convention.
    std::vector<std::string> args{program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> extra = c.environment;
    // Keeps a configuration of the user running the tests from being picked up through this
    // variable.
    extra.push_back("XDG_CONFIG_HOME=" + userConfig);
    auto outcome =
        vorlex_test::runProgram(program, args, work, vorlex_test::environmentFor({bin}, extra));
    // Lifted before the scratch folder is torn down, and before any check.
    if (c.unmovable != nullptr)
        setImmutable(work + "\\" + c.unmovable, false);

    // Expectations rather than assertions, so one run reports a wrong status together with wrong
    // output or files.
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    if (c.consoleHas != nullptr) {
        EXPECT_TRUE(outcome.err.starts_with(banner)) << outcome.err;
        EXPECT_NE(outcome.err.find(c.consoleHas), std::string::npos) << outcome.err;
    } else {
        // An empty console therefore means that the banner is all the error stream may hold.
        EXPECT_EQ(outcome.err, banner + c.console);
    }
    // Content is compared with its line ends, so "zip a.zip l.lst\r\n" also covers the CR LF that
    // echo writes.
    for (const auto& [name, content] : c.after) {
        EXPECT_TRUE(exists(work + "\\" + name)) << name;
        EXPECT_EQ(readFile(work + "\\" + name), content) << name;
    }
    for (const auto& name : c.absent)
        EXPECT_FALSE(exists(work + "\\" + name)) << name;
}

// The case's name becomes the last part of the test's name, as in Vorlex/VorlexRun.Case/ModeZip.
// GoogleTest requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Vorlex, VorlexRun, testing::ValuesIn(runCases()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
