// What the files of the inifile command share.
//
// The files:
//   command.cpp        the table of commands, the usage, and inifileMain: from argv to the
//                      command run
//   arguments.cpp      the options and operands of a command line, read into a Request
//   output.cpp         Output (standard output in large blocks) and the one-line messages
//   typed.cpp          the values of -t: bool, int32 and int64 (long and int, their older
//                      names)
//   profile_io.cpp     the profile's input and output: opening it for a listing, reading it
//                      whole or once for get, and one batch of edits in one rewrite that
//                      streams the file through, lines read whole
//   standard_input.cpp standard input as a profile, and an edit as a filter
//   lookup.cpp         the keys above the first header, and the rule of names
//   scopes.cpp         what the listings read: the keys of a scope, each once, of a profile
//                      read whole or scanned in pieces
//   formats.cpp        the dump formats: ini, lines, sh and json
//   shell_names.cpp    what a shell dump may assign: shell names, the names the shells keep
//                      and the prefixes that keep out of them, quoting
//   read_commands.cpp  get, sections, keys, dump and check
//   edit_commands.cpp  set, del, del-section, merge, rename-section and rename
//   edit_report.cpp    what an editing command tells of its rewrite: --dry-run, --diff,
//                      --verbose and --backup, from the options to the diff and the line
//
// The words:
//   request   one command line as read: the command, its options and its operands
//   operand   an argument after the options; the first is always FILE
//   scope     what a command works in: the section of -s (for -s '' the lines above the first
//             header), or the whole file without it
//   filter    an editing command on FILE "-": standard input edited onto standard output
//   status    what a command returns, which becomes the process's exit status
//   dry run   an edit made in full up to the rewrite's last step, which is abandoned: the file
//             stays as it was, and the change is only told
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex.h"
#include "vorlex/inifile.h"
#include "vorlex/profile.h"

namespace inifile_command {

constexpr int exitDone = 0;
constexpr int exitNotFound = 1;
constexpr int exitFailed = 2;

enum class Type { text, boolean, int32, int64 };
enum class Format { ini, lines, sh, json };

struct Request {
    std::string command;
    const char* section = nullptr;
    const char* defaultValue = nullptr;
    Type type = Type::text;
    const char* typeWord = nullptr; // -t as given: int32, or its older name long
    Format format = Format::ini;
    bool prefix = false;
    bool existing = false; // set: only keys already there
    bool all = false;      // get, del: every line of the key, not the first
    // keys, dump: only the keys this expression matches (none: every key)
    std::shared_ptr<const platform::Regex> match;
    const char* namePrefix = nullptr;              // dump -f sh: put before every name
    const char* namePrefixOption = "--var-prefix"; // as given: or its older name, --prefix
    // Editing commands: how the rewrite ends (--dry-run, --diff, --backup) and, once it has,
    // what it told; shared by the copies of the request, so that what the run set is told
    // after it.
    std::shared_ptr<vorlex::CommitOptions> commit;
    bool showDiff = false; // --diff
    bool verbose = false;  // --verbose: say whether the file changed
    std::vector<const char*> operands;
};

// The letters of the options that have a long name only.
constexpr char namePrefixLetter = '\0';
constexpr char existingLetter = '\1';
constexpr char allLetter = '\2';
constexpr char matchLetter = '\3';
constexpr char oldNamePrefixLetter = '\4'; // dump's --prefix, the older name of --var-prefix
constexpr char dryRunLetter = '\5';
constexpr char diffLetter = '\6';
constexpr char verboseLetter = '\7';
constexpr char backupLetter = '\10';

// One option a command takes: its letter, its long name and whether a value follows it; an
// optional value comes only as "--name=VALUE".
struct OptionSpec {
    char letter;
    const char* name;
    bool takesValue;
    bool optionalValue = false;
};

struct ParsedArguments {
    std::vector<std::pair<char, const char*>> options; // in the order given
    std::vector<const char*> operands;
};

// A command: its options, how many operands it takes and what it is.
struct CommandSpec {
    const char* name = nullptr;
    std::vector<OptionSpec> options;
    std::size_t fewest = 0;     // operands
    std::size_t most = 0;       // operands; 0: no bound
    bool pairs = false;         // after FILE, the operands come in pairs
    bool writes = false;        // changes FILE
    bool checksKeys = false;    // the operands after FILE are keys a profile must be able to hold
    bool namesSections = false; // the operands after FILE are section names, none of them empty
    int (*run)(const Request&) = nullptr;
};

// arguments.cpp

// Reads the options that come before the first operand, in the ways getopt_long accepts them
// ("-s NAME", "-sNAME", "-ps NAME", "--section NAME", "--section=NAME", "--backup" or
// "--backup=SUFFIX" for an optional value, an unambiguous abbreviation of a long name), then takes
// every later argument as an operand, so that a value such as -5 stays a value; "--" ends the
// options and "-" alone is an operand. An empty text when they were read, else what was wrong.
std::string parseArguments(int argc, char** argv, int first, const std::vector<OptionSpec>& specs,
                           ParsedArguments& parsed);
// Fills the request from the options read; an empty text, or what was wrong with one.
std::string readOptions(const ParsedArguments& parsed, Request& request, bool& help);
// What is wrong with the request's operands for the command, or an empty text.
std::string checkOperands(const CommandSpec& command, const Request& request);

// output.cpp

// Every output goes through this buffer, written out in large blocks.
class Output {
public:
    // Takes the stream before anything is written to it, and leaves its own buffer out: this
    // one holds the output, and a long text reaches the system in one write.
    explicit Output(std::FILE* stream);
    // Puts text; a long one goes out as it stands, after what is buffered, without a copy.
    void put(std::string_view text);
    void put(char c) {
        if (used_ == block)
            flush();
        buffer_[used_++] = c;
    }
    // Puts a line of text, a separator and text with its line feed, as one copy into the
    // buffer whenever it fits.
    void putLine(std::string_view first, std::string_view separator, std::string_view second);
    // Writes what is buffered; false (once and for all) when the stream refused it.
    bool flush();
    // Writes what is buffered and flushes the stream; false when anything was refused.
    bool finish();
    // The system's reason for the refusal.
    std::string reason() const;

private:
    static constexpr std::size_t block = 1 << 16;
    // Room for the next size bytes of output, which the caller fills in whole: a place in the
    // buffer (written out first when too full), or null when more than the buffer is asked.
    char* room(std::size_t size);
    void write(const char* data, std::size_t size);
    std::FILE* stream_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

// Says "inifile: MESSAGE" on standard error.
void tell(const std::string& message);
// Says the message and gives exitFailed.
int fail(const std::string& message);
// A failure with the system's reason: "WHAT FILE: REASON", FILE by the name nameInMessages
// gave it.

int failWith(const std::string& what, const std::string& file, const std::string& reason);
// From now on failWith calls the file at path by the name.
void nameInMessages(const std::string& path, const std::string& name);
// The text in single quotes for a message of one line: a line feed, CR, tab or other control
// character written as \n, \r, \t or \xHH.
std::string quoted(std::string_view text);
// A usage error: the message and where the usage is told.
int usageError(const std::string& message);
// Prints the usage on standard output.
int showUsage();

// typed.cpp

// The text read as the type, by the rule of vorlex::Profile's typed reads: bool as 1 or 0 (from
// 1/0, true/false, yes/no, on/off), int32 as a signed 32-bit and int64 as a signed 64-bit
// number (decimal or 0x hexadecimal, blanks after it allowed); nullopt when it is none.
std::optional<std::int64_t> typedValue(Type type, std::string_view text);
// The type of -t for a message, by the name the command line gave it.
const char* typeName(const Request& request);
// What a value of the type must be, for a message: "a signed 64-bit number, ...".
const char* typeRule(Type type);

// profile_io.cpp

// A profile read from standard input: copied into a file of its own in the temporary
// directory, which goes when the object does.
class StandardInputCopy {
public:
    StandardInputCopy() = default;
    ~StandardInputCopy();
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    // Copies standard input; false, with the reason, when it cannot.
    bool make(std::string& reason);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Opens a profile for a reading command: FILE "-" is standard input. exitDone when open; else
// (a missing file too) exitFailed after the message "cannot read FILE: REASON".
int openForReading(IniFile& profile, const char* name, StandardInputCopy& input);
// Checks every edit, then opens the profile (creating it when asked: else a missing one is
// "cannot read FILE", as is one that cannot be read) and makes them all in one rewrite that
// streams the file through, its lines read whole whatever their length: every condition an
// edit carries (a set of keys that must be there, a rename of what must be there) is decided
// there, under the writers' lock, on the file as that rewrite reads it. exitDone when made (or
// when they change nothing); exitNotFound, with nothing written, when a condition is not met;
// exitFailed after the message. A profile the edits leave empty is deleted. Nothing is opened
// for edits that cannot be stored, so that a profile is never created, or an empty one
// deleted, for nothing. The rewrite ends as options asks (a dry run, a backup, the change
// told), which then tell what it changed.
int applyEdits(const char* path, bool create, bool prefix, const IniFile::Edits& edits,
               vorlex::CommitOptions& options);
// Why the edit could not be stored and read back as given: IniFile's phrase for a line that a
// lookup's piece holds, Profile's for a longer one, which only a profile read whole reads; empty
// when it could.
std::string editLoss(const IniFile::Edits::Edit& edit);

// Whether the section names the lines above the first header (-s '').
inline bool isTopScope(const char* section) { return section != nullptr && *section == '\0'; }
// Gives each key above the first header once, with the value a lookup reads and its line, as
// forEachEntry does; a header "[]" further down starts no part of it.
void forEachTopEntry(IniFile& profile, const std::function<void(const IniFile::Entry&)>& visit);

// Whether two names are the same, ASCII letters without regard to case.
bool sameName(std::string_view a, std::string_view b);
// Reads the whole profile at path (FILE "-": standard input) into a Profile, by the prefix
// rule when asked; exitDone, or exitFailed after the message "cannot read FILE: REASON".
int loadProfile(const char* path, bool prefix, std::optional<vorlex::Profile>& profile);
// Answers the query of get by one pass over the profile at path (FILE "-": standard input),
// its values in found; exitDone, or exitFailed after the message "cannot read FILE: REASON".
int scanValues(const char* path, const vorlex::ScanQuery& query, std::vector<std::string>& found);

// Runs an editing command as a filter: its FILE, "-", is a copy of standard input, which the
// command edits in place and which then goes to standard output whole, byte for byte as the
// edit left it (nothing after a failure, nor after a dry run, which tells its diff instead).
int runFilter(const Request& request, int (*run)(const Request&));

// scopes.cpp

using KeyVisit =
    std::function<void(std::string_view section, std::string_view key, std::string_view value)>;
using SectionVisit = std::function<void(std::string_view section)>;

// What a listing reads: the profile's sections and the keys of its scopes, each key once (ASCII
// case aside) with the value of its first line.
class Listed {
public:
    virtual ~Listed() = default;
    // The keys of the scope in file order, with the name of the section each stands in: for a
    // named section the lines after its first header, for "" the lines above the first header,
    // for none the whole file, under every header. False, with nothing visited, when the named
    // section is absent.
    virtual bool forEachKey(const char* section, const KeyVisit& visit) = 0;
    // The keys above the first header, then each section once, by its first header: its name,
    // then its keys as forEachKey gives them.
    virtual void forEachSection(const SectionVisit& onSection, const KeyVisit& onKey) = 0;
    // Each section's name once, as its first header spells it.
    virtual void forEachSectionName(const SectionVisit& visit) = 0;
    // The profile as lines to copy from, for a dump that passes lines as they stand; null for a
    // profile read whole.
    virtual IniFile* lines() { return nullptr; }
};
// A profile read whole, whatever the length of its lines.
std::unique_ptr<Listed> listedWhole(vorlex::Profile profile);
// A profile scanned in lines of at most a lookup's piece (open, with the exact rule), with
// memory that does not grow with the file.
std::unique_ptr<Listed> listedScanned(IniFile& profile);

// formats.cpp

// Whether the request keeps the key: every key, or one that --match matches.
inline bool kept(const Request& request, std::string_view key) {
    return !request.match || request.match->search(key);
}
// Dumps the scope of the request in its format, keeping the keys --match matches (a section
// without such keys shows only when -s names it); the status of the dump.
int dumpIni(const Request& request, Listed& profile, Output& out);
int dumpLines(const Request& request, Listed& profile, Output& out);
int dumpJson(const Request& request, Listed& profile, Output& out);
// A shell dump, which leaves some keys out: what it says about each is added to leftOut.
int dumpShell(const Request& request, Listed& profile, Output& out,
              std::vector<std::string>& leftOut);

// shell_names.cpp

// Whether the text is a name a POSIX shell can assign.
bool isShellName(std::string_view key);
// Whether a shell may give the name a meaning: the shells keep every name without a
// lower-case letter (PATH, IFS, PS4, ...), and a name with one is theirs when it begins one of
// their families (_, bash_, zsh_, lc_, ... in any letter case) or is one of zsh's lower-case
// parameters (argv, path, status, ...).
enum class ShellClaim { none, upperCase, special };
ShellClaim shellClaim(std::string_view name);
// Why the names that the variable prefix of dump -f sh (given by option, "--var-prefix" or
// "--prefix") makes could be a shell's, as the message says it; empty when the prefix puts
// every name it makes out of the shells' reach.
std::string shellPrefixProblem(std::string_view option, std::string_view prefix);
// Appends the value in single quotes, as the shell reads it back.
void appendShellQuoted(std::string& out, std::string_view value);

// read_commands.cpp
int runGet(const Request& request);
int runSections(const Request& request);
int runKeys(const Request& request);
int runDump(const Request& request);
// Tells every problem of each file as "FILE:LINE: what": exitNotFound when there is one,
// exitFailed when a file cannot be read.
int runCheck(const Request& request);

// edit_commands.cpp
int runSet(const Request& request);
int runDel(const Request& request);
int runDelSection(const Request& request);
int runMerge(const Request& request);
int runRenameSection(const Request& request);
int runRename(const Request& request);

// edit_report.cpp

// The options of every editing command, after its own.
std::vector<OptionSpec> withEditOptions(std::vector<OptionSpec> own);
// What is wrong with the editing options for the request's FILE (--diff and --backup have no
// place with FILE "-"), or an empty text.
std::string checkEditOptions(const Request& request);
// Tells what the editing command's run did, once it has run with the status: the diff on
// standard output (--dry-run, --diff) and, with --verbose, on standard error one of
// "inifile: FILE changed", "inifile: FILE would change" (a dry run) and "inifile: FILE
// unchanged". The command's status, or exitFailed when the diff could not be written.
int reportEdit(const Request& request, int status);

} // namespace inifile_command
