// vorlex end to end: the built program run in a scratch directory with a configuration of the
// case's own, its streams, exit status and the files it leaves checked case by case.
#include <deque>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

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
// The short notice on standard output. The detail follows the banner on the error stream: either
// the places looked, from lookedFor, or refusedConfig.
const char* const noConfig = "Unable to read config file\n";
// What the error stream says after the banner when no configuration named after the program
// exists: each place looked, beside the program, in the user's folder, in the system folder.
std::string lookedFor(const std::string& name) {
    // The marks {bin} and {config} stay in the text until the test knows its scratch directory and
    // fills them in with substitute. Only the system folder is fixed when the test is built.
    return "vorlex: no configuration file; looked for:\n  {bin}/" + name + "\n  {config}/vorlex/" +
           name + "\n  " + SYSTEM_CONFIG_DIR + "/" + name + "\n";
}
const std::string noConfigPlaces = lookedFor("vorlex.cfg");
// What the error stream says after the banner when the configuration found cannot be opened.
const char* const refusedConfig = "vorlex: cannot open the configuration file '{bin}/vorlex.cfg' "
                                  "(read-only, unreadable or not a file)\n";

// The program takes its configuration's name and folder from the way it was started, so the cases
// vary the kind of file in bin/ and the argument zero it receives.
enum class Start {
    link, // through a symbolic link in bin/, named by its path
    copy, // a copy of the program in bin/, named by its path
    path, // through the link, named by its bare name and found on the search path
};

// Most cases in runCases fill this by position, so the order of the fields matters: a new field
// belongs at the end, with a default. The rarer settings come last and have defaults, so that an
// ordinary case can stop after absent.
struct RunCase {
    const char* name;
    // An empty string is not the same as null: it makes an empty file, which is found and then
    // lacks its key, while null makes the search go on to the next place.
    const char* config; // written to bin/<configName>; null for none
    std::vector<std::string> args;
    // Names are relative to the work directory unless they begin with a mark such as {config}, and
    // missing parent directories are made. An archive that is to exist before the run is listed
    // here too.
    std::vector<std::pair<std::string, std::string>> files; // made in the work directory
    int status;
    // The marks {bin} and {config} may be used here and in console; they are filled in just before
    // the comparison.
    std::string out;     // standard output, exactly
    std::string console; // what follows the banner on the error stream
    std::vector<std::pair<std::string, std::string>> after; // files and their content after
    std::vector<std::string> absent;                        // files that must not exist after
    // Entries of the form NAME=value, added to the search path and the few variables
    // environmentFor passes on. COMSPEC is not among those few, so a case that does not give it
    // runs without it.
    std::vector<std::string> environment = {};
    // Kept apart from configName so that a case can make them disagree: the program pack beside
    // vorlex.cfg must not read that file.
    const char* programName = "vorlex";
    const char* configName = "vorlex.cfg";
    Start start = Start::link;
    bool readOnlyConfig = false;
    const char* unmovable = nullptr; // a file in the work directory that no rename can move
    // When this is set, config is ignored. Opening a FIFO for reading normally waits for a writer,
    // so a program that simply opened it would hang instead of reporting an error.
    bool fifoConfig = false;         // the configuration is a FIFO that no one writes to
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// The empty line after the command is part of the message. An empty template is still announced,
// so spawning("") gives "Spawning: " and two line ends.
std::string spawning(const std::string& command) { return "Spawning: " + command + "\n\n"; }

// Texts that the cases built in a loop point to, kept for the whole run.
std::deque<std::string>& lineCases() {
    // RunCase holds plain pointers, so the texts must outlive the vector of cases and every copy
    // gtest makes of it. A deque is used because push_back leaves its existing elements where they
    // are; a vector could move its strings as it grows and leave earlier pointers dangling.
    static std::deque<std::string> texts;
    return texts;
}
std::deque<std::string>& lineNames() {
    static std::deque<std::string> texts;
    return texts;
}

// 154 characters, used three times in one template. The command "echo name name name > ran" is
// then 5 + 3 * 154 + 2 + 6 = 475 characters long and must arrive whole.
const std::string longName = std::string(150, 'n') + ".zip";
const std::string longBackup = std::string(150, 'n') + ".BAK";

// What refuses a run before anything is moved or started: names the interpreter cannot take
// within quotes, a template longer than one line, an archive that is no file of its own, and a
// configuration that is not a plain file.
void appendRefusalCases(std::vector<RunCase>& cases) {
    // The two kinds of quotes have different special characters in the shell. Within single quotes
    // only the single quote ends the text, while within double quotes the dollar sign, the back
    // quote, the backslash and the double quote keep a meaning. What is refused therefore depends
    // on the quotes the template puts round the name.
    const char* const quoted = "ZIP = echo '%ARCHIVE%' '%LIST%' > ran\n";
    const char* const doubleQuoted = "ZIP = echo \"%ARCHIVE%\" \"%LIST%\" > ran\n";
    const std::string refused = ", which cannot be passed safely to the command interpreter\n";
    // The fields that differ between the refusals; the loop below supplies the rest of each
    // RunCase.
    struct Hostile {
        const char* name;
        const char* config;
        const char* archive;
        const char* listFile;
        std::string out;
    };
    // Each name would make the shell do something else if it were filled in as it stands. With the
    // first one, echo '%ARCHIVE%' would become echo 'x';touch PWNED;'.zip', which is three
    // commands, and the second of them creates PWNED. Printable characters are reported with their
    // code, control characters by the code alone, so that an escape never reaches the terminal.
    const Hostile hostile[] = {
        {"QuoteInArchiveName", quoted, "x';touch PWNED;'.zip", "l.lst",
         "The archive name holds the character ' (0x27)" + refused},
        {"QuoteInListName", quoted, "a.zip", "l';touch PWNED;'.lst",
         "The response file name holds the character ' (0x27)" + refused},
        {"DollarInDoubleQuotes", doubleQuoted, "x$(touch PWNED).zip", "l.lst",
         "The archive name holds the character $ (0x24)" + refused},
        {"BackQuoteInDoubleQuotes", doubleQuoted, "x`touch PWNED`.zip", "l.lst",
         "The archive name holds the character ` (0x60)" + refused},
        {"DoubleQuoteInDoubleQuotes", doubleQuoted, "a.zip", "l\";touch PWNED;\".lst",
         "The response file name holds the character \" (0x22)" + refused},
        // The backslash would take the closing quote, leaving the list name unquoted.
        {"BackslashEndingADoubleQuotedName", doubleQuoted, "x\\", "l;touch PWNED;#",
         "The archive name holds the character \\ (0x5C)" + refused},
        {"LineEndInName", quoted, "a\ntouch PWNED\n.zip", "l.lst",
         "The archive name holds the character 0x0A" + refused},
        {"EscapeInName", quoted, "a\x1B[2J.zip", "l.lst",
         "The archive name holds the character 0x1B" + refused},
        {"LeadingDashInArchiveName", quoted, "-TTtouch PWNED", "l.lst",
         "The archive name '-TTtouch PWNED' begins with '-', which the archiver would take for "
         "an option\n"},
    };
    // The list file exists in every case, so the refusal cannot come from a missing list. The file
    // a.zip must keep its content and a.BAK must not appear: where a.zip is the archive named,
    // this shows that the names are checked before the old archive is moved. The empty console
    // text means that not even the Spawning line was written.
    for (const auto& h : hostile)
        cases.push_back({.name = h.name,
                         .config = h.config,
                         .args = {"z", h.archive, h.listFile},
                         .files = {{"l.lst", ""}, {h.listFile, ""}, {"a.zip", "old"}},
                         .status = 1,
                         .out = h.out,
                         .console = "",
                         .after = {{"a.zip", "old"}},
                         .absent = {"PWNED", "ran", "a.BAK"}});

    // Every other character reaches the archiver as it stands, through either quotes.
    const std::string odd = "a b;&|<>()*?[]{}!#~=%LIST%^.zip";
    // Each name contains the other's placeholder. If the filled template were searched again, the
    // %LIST% inside the archive name would be replaced as well.
    const char* const oddList = "l %ARCHIVE% 1.lst";
    const std::pair<const char*, char> quotings[] = {{"OddNamesInSingleQuotes", '\''},
                                                     {"OddNamesInDoubleQuotes", '"'}};
    for (const auto& [name, q] : quotings) {
        // The command as it must be announced, with both names filled in. The printf format writes
        // each argument on a line of its own, so a name that the shell had split at a space would
        // show up as extra lines in ran.
        const std::string command = "printf '%s\\n' " + (q + odd + q) + " " + q + oddList + q;
        // The same command with the placeholders still in it. It is stored in lineCases because
        // config only points to its text.
        lineCases().push_back("ZIP = printf '%s\\n' " + (q + std::string("%ARCHIVE%") + q) + " " +
                              q + "%LIST%" + q + " > ran\n");
        // The file ran must hold exactly the two names, one to a line, which proves that the shell
        // passed them on unchanged.
        cases.push_back({.name = name,
                         .config = lineCases().back().c_str(),
                         .args = {"z", odd, oddList},
                         .files = {{oddList, ""}},
                         .status = 0,
                         .out = "",
                         .console = spawning(command + " > ran"),
                         .after = {{"ran", odd + "\n" + oddList + "\n"}},
                         .absent = {}});
    }

    // A template whose line is longer than a profile line is refused, never cut: cut here it
    // would remove "keep" instead of "keep-tmp".
    for (const char* end : {"\n", "\r\n", ""}) {
        // The length of the whole line, key included but line end not counted. The longest line
        // accepted has 1023 characters, and one more is refused. Trying both with each kind of
        // line end shows that neither the line feed nor the carriage return counts towards the
        // limit.
        for (std::size_t length : {1023, 1024}) {
            const std::string head = "ZIP = echo ";
            const std::string tail = " > ran";
            // Head and tail take 11 and 6 characters, so the padding is 1006 characters for a line
            // of 1023 and 1007 for one of 1024.
            const std::string padding(length - head.size() - tail.size(), 'p');
            const bool fits = length == 1023;
            // Completes the case's name. Without it the three rounds of the outer loop would give
            // the same names, and gtest requires each name in a suite to be different.
            const std::string kind = *end == '\0' ? "NoLineEnd" : end[0] == '\r' ? "CrLf" : "Lf";
            // Name and config start out empty because their texts are built further down and must
            // first be stored where they last.
            RunCase c{.name = "",
                      .config = nullptr,
                      .args = {"z", "a.zip", "l.lst"},
                      .files = {{"l.lst", ""}},
                      .status = fits ? 0 : 1,
                      .out =
                          fits ? "" : "Template for key 'ZIP' in '{bin}/vorlex.cfg' is too long\n",
                      .console = fits ? spawning("echo " + padding + tail) : "",
                      .after = {},
                      .absent = {}};
            // A line that fits runs, and echo adds the line end to the padding. One that does not
            // fit must leave no ran at all, as even a shortened command would have created or
            // changed something.
            if (fits)
                c.after = {{"ran", padding + "\n"}};
            else
                c.absent = {"ran"};
            // The pointer is taken from the stored element, not from a temporary string, which
            // would be gone at the end of the statement.
            lineCases().push_back(head + padding + tail + end);
            c.config = lineCases().back().c_str();
            lineNames().push_back((fits ? "TemplateFillingALine" : "TemplateLongerThanALine") +
                                  kind);
            c.name = lineNames().back().c_str();
            cases.push_back(c);
        }
    }
    // The key and its equals sign take 6 characters, the blanks 1006 and the command 15, together
    // 1027. Cut after 1023 characters, the line would lose its last four, "-tmp", and end in "rm
    // -rf keep".
    std::string blanks(1006, ' ');
    lineCases().push_back("ZIP = " + blanks + "rm -rf keep-tmp\n");
    // Both directories must survive: keep shows that no shortened command ran, and keep-tmp that
    // the full one did not run either.
    cases.push_back({.name = "CutTemplateRemovesNothing",
                     .config = lineCases().back().c_str(),
                     .args = {"z", "a.zip", "l.lst"},
                     .files = {{"l.lst", ""}, {"keep/file", "kept"}, {"keep-tmp/file", ""}},
                     .status = 1,
                     .out = "Template for key 'ZIP' in '{bin}/vorlex.cfg' is too long\n",
                     .console = "",
                     .after = {{"keep/file", "kept"}, {"keep-tmp/file", ""}},
                     .absent = {}});

    // The two names differ as text but lead to the same file, so comparing the strings would not
    // be enough. Without the refusal the list would count as an existing archive and be moved to
    // l.BAK before the archiver could read it.
    cases.push_back({.name = "ArchiveAndListTheSameFile",
                     .config = recordingConfig,
                     .args = {"z", "./l.lst", "l.lst"},
                     .files = {{"l.lst", "a\n"}},
                     .status = 1,
                     .out = "Archive './l.lst' and response file 'l.lst' are the same file\n",
                     .console = "",
                     .after = {{"l.lst", "a\n"}},
                     .absent = {"l.BAK", "ran"}});
    // The directory and the file in it must stay in place under the old name.
    cases.push_back({.name = "ArchiveThatIsADirectory",
                     .config = recordingConfig,
                     .args = {"z", "dist", "l.lst"},
                     .files = {{"l.lst", ""}, {"dist/file", "kept"}},
                     .status = 1,
                     .out = "Archive 'dist' is a directory\n",
                     .console = "",
                     .after = {{"dist/file", "kept"}},
                     .absent = {"dist.BAK", "ran"}});
    // Moving a.zip to its backup name would overwrite the list the archiver is about to read. The
    // check has to come before the move, so both files keep their content.
    cases.push_back({.name = "BackupThatWouldReplaceTheList",
                     .config = recordingConfig,
                     .args = {"z", "a.zip", "a.BAK"},
                     .files = {{"a.BAK", "list"}, {"a.zip", "old"}},
                     .status = 1,
                     .out = "Archive 'a.zip' would be moved to 'a.BAK', the response file\n",
                     .console = "",
                     .after = {{"a.BAK", "list"}, {"a.zip", "old"}},
                     .absent = {"ran"}});
    // The FIFO is found, so the search does not go on and the message is the one for a file that
    // cannot be opened, not the list of places. The config text here has no effect.
    cases.push_back({.name = "ConfigThatIsAFifo",
                     .config = "",
                     .args = {"z", "a.zip", "l.lst"},
                     .files = {{"l.lst", ""}},
                     .status = 1,
                     .out = noConfig,
                     .console = refusedConfig,
                     .after = {},
                     .absent = {"ran"},
                     .fifoConfig = true});
}

// Builds the parameters of the suite: the table first, then the failed move, then the refusals.
// The names must be unique across all three, as they become the names of the tests.
std::vector<RunCase> runCases() {
    const std::vector<std::pair<std::string, std::string>> list = {{"l.lst", "a\n"}};
    // What the error stream shows for recordingConfig with a.zip and l.lst in ZIP mode, shared by
    // the cases that only need to prove the normal run took place.
    const std::string zipCommand = spawning("echo zip a.zip l.lst > ran");
    // The cases also fix the order of the checks: the number of arguments comes before the
    // configuration, the configuration before the mode, and key and list file before the old
    // archive is moved. The mode goes by its first letter in either case, so zoo means ZIP and Arc
    // means ARJ, while the byte 0xDA, which is Z with the high bit set, is unknown. A command
    // ended by a signal gives 128 plus its number, hence 143 for TERM, which is 15.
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
         refusedConfig,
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
         refusedConfig,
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
        {"ArchiveNameHoldingListIsNotFilledAgain",
         recordingConfig,
         {"z", "x%LIST%.zip", "l.lst"},
         list,
         0,
         "",
         spawning("echo zip x%LIST%.zip l.lst > ran"),
         {{"ran", "zip x%LIST%.zip l.lst\n"}},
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
    // Set by name because the field comes after several defaults, which the positional form would
    // have to spell out. The file must be one of the case's own files, since the flag is put on it
    // once they have been written.
    unmovable.unmovable = "a.zip";
    cases.push_back(unmovable);
    // These come last and are added to the same vector; their config and name pointers lead into
    // the deques, so copying or growing the vector does no harm to them.
    appendRefusalCases(cases);
    return cases;
}

// The text with {bin} standing for the program's directory and {config} for the user's
// configuration folder.
std::string substitute(std::string text, const std::string& bin, const std::string& config) {
    // One mark is replaced completely before the next. Each search starts again from the front, so
    // a path must not contain its own mark, or the loop would not end. Text without marks comes
    // back unchanged.
    for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{bin}", bin},
                                     std::pair<std::string, std::string>{"{config}", config}})
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), path);
    return text;
}

// gtest makes a new fixture for each case, so every run has its own scratch directory and nothing
// is left over from the one before.
class VorlexRun : public testing::TestWithParam<RunCase> {
protected:
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    testing_support::ScratchDir scratch;
    // Only a path at this point; the test body creates this directory and the work directory.
    std::string bin = scratch / "bin";
    std::string work = scratch / "work";
    std::string userConfig = scratch / "config"; // XDG_CONFIG_HOME, empty unless a case fills it

    // Turns a name from a case into a full path. A name that begins with a brace is taken to start
    // with a mark and to lie outside the work directory: {config}/vorlex/vorlex.cfg leads to the
    // user's folder, while sub/a.zip leads to work/sub/a.zip.
    std::string inWork(const std::string& name) const {
        return name.starts_with("{") ? substitute(name, bin, userConfig) : work + "/" + name;
    }
};

// Sets up the program, its configuration and the files, blocks the move if the case asks for it,
// runs the program once, undoes the block and only then compares. The expectations do not stop the
// test, so one run reports every difference.
TEST_P(VorlexRun, Case) {
    const RunCase& c = GetParam();
    namespace fs = std::filesystem;
    fs::create_directories(bin);
    fs::create_directories(work);
    const std::string program = bin + "/" + c.programName;
    // Start::path also takes the link; it differs from Start::link only in the argument zero
    // passed below.
    if (c.start == Start::copy)
        fs::copy_file(VORLEX_PROGRAM, program);
    else
        fs::create_symlink(VORLEX_PROGRAM, program);
    if (c.fifoConfig) {
        // If the FIFO cannot be made the test stops here, since the run would otherwise only show
        // what happens without a configuration.
        ASSERT_EQ(::mkfifo((bin + "/" + c.configName).c_str(), 0644), 0);
    } else if (c.config != nullptr) {
        const std::string config = bin + "/" + c.configName;
        writeFile(config, c.config);
        // The write permission goes only after the text has been written, because writeFile needs
        // it.
        if (c.readOnlyConfig)
            fs::permissions(
                config, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
    }
    for (const auto& [name, content] : c.files) {
        // Some cases put files in sub/, keep/ or {config}/vorlex/, none of which exists yet.
        fs::create_directories(fs::path(inWork(name)).parent_path());
        writeFile(inWork(name), content);
    }

    // An immutable file cannot be renamed, even by root; without the right to set that flag a
    // directory without write permission does the same for an ordinary user.
    bool immutable = c.unmovable != nullptr && setImmutable(inWork(c.unmovable), true);
    // Renaming changes the directory's entries, so it needs write permission on the directory and
    // not on the file.
    if (c.unmovable != nullptr && !immutable)
        fs::permissions(work, fs::perms::owner_write, fs::perm_options::remove);

    // Argument zero is the bare name for Start::path and the full path otherwise. With the bare
    // name, the program has to find its own folder through the search path.
    std::vector<std::string> args{c.start == Start::path ? c.programName : program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> extra = c.environment;
    // Always given, so that the search looks in the scratch directory and never in the
    // configuration of the person running the tests. Since the folder is normally missing, a case
    // without a configuration really finds none there.
    extra.push_back("XDG_CONFIG_HOME=" + userConfig);
    // The file to run is passed apart from the arguments, so it starts even when argument zero is
    // a bare name. The work directory is the current one, which lets the cases use short names
    // such as a.zip, and bin/ comes first on the search path.
    auto outcome =
        vorlex_test::runProgram(program, args, work, vorlex_test::environmentFor({bin}, extra));
    // An immutable file cannot be deleted either, so the flag has to go before the scratch
    // directory can be cleared. This happens ahead of the comparisons so that no result can skip
    // it.
    if (immutable)
        setImmutable(inWork(c.unmovable), false);
    // Runs whichever way was used to block the move; if the permission was never taken away,
    // adding it changes nothing.
    if (c.unmovable != nullptr)
        fs::permissions(work, fs::perms::owner_write, fs::perm_options::add);

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, substitute(c.out, bin, userConfig));
    // The whole error stream is compared, so a complaint from the shell or the archiver fails the
    // case too.
    EXPECT_EQ(outcome.err, banner + substitute(c.console, bin, userConfig));
    // Content is compared as well as presence, which tells an archive that was kept from one that
    // was replaced: after a move, a.BAK must hold what a.zip held before.
    for (const auto& [name, content] : c.after) {
        EXPECT_TRUE(exists(inWork(name))) << name;
        EXPECT_EQ(readFile(inWork(name)), content) << name;
    }
    // Mostly ran, which would show that the archiver was started, and backups that would show that
    // a file was moved.
    for (const auto& name : c.absent)
        EXPECT_FALSE(exists(inWork(name))) << name;
}

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores. A single case can then be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Vorlex, VorlexRun, testing::ValuesIn(runCases()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
