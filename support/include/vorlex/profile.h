// Profile: a snapshot of one profile file (the format IniFile reads: section headers, key
// lines, comments), read once into one buffer and answered from memory. Lookups give views
// into that buffer through an index built when the text is read; nothing asks the system
// again until refresh() or an Edit's commit(). For the classic interface that answers every
// lookup from the file as it is at that moment, see IniFile (inifile.h).
//
// Reading. A line ends at a line feed (a CR before it belongs to the line end); a Ctrl-Z ends
// what is read (the bytes after it are kept, never read); any other CR is dropped from what a
// lookup sees; a line is read whole, of any length. A byte order mark that begins the file is
// no part of the first line's text. A line whose first non-blank character is "[" is a header
// and ends the section above it; one whose first non-blank character is ";" or "#" is a
// comment; every other line holding text is a key line. With the default (exact) matching:
// - a header names the section between its "[" and its first "]", without the blanks around
//   it; a header without a "]" names none, and the lines below it up to the next header belong
//   to no section;
// - a key line's key is its text up to its first "=" without the blanks around it (a line
//   without key text, such as "= 1", is no key line); its value is the text after that "="
//   without the white space directly after it (blanks before the line end stay), empty without
//   "=";
// - section names and keys compare whole, ASCII letters without regard to case.
// With ProfileOptions::prefixMatching, a lookup takes IniFile's default rule instead: the
// section of the first header whose text from its "[" begins with "[section]", and the first
// key line of it whose text begins with the key.
//
// Sections. Section "" is the lines above the first header. A section is the lines after the
// first header of its name up to the next header: a header that appears again later (a "[]"
// included, which names "" again) starts lines that no lookup reads, as IniFile's lookups do
// not; sections() still lists it, and problems() reports it. Within a section get() reads the
// first line of a key and getAll() every one, in file order. An empty key is never found.
//
// Problems. problems() lists, in file order, every line that does not read as its writer
// surely meant, with the phrase of the first that applies:
// - "header without its closing ']'"  (the lines below it belong to no section)
// - "NUL byte in the line"
// - "key line without a key before its '='"
// - "section 'NAME' repeated (first on line N): no lookup reads its lines"
// - "key 'KEY' repeated in section 'NAME' (first on line N): get() reads the first"
// - "text after a Ctrl-Z, which is never read"
//
// Dialects. ProfileOptions::dialect reads the text as another program reads its own files;
// the default, classic, reads by the rules above. A dialect changes only what is read:
// text() stays the file's bytes, and a line the dialect does not understand is kept as it
// stands, skipped by lookups and reported by problems(), never a reason to refuse the file.
// A dialect's problems are "NUL byte in the line", "text after a Ctrl-Z, which is never
// read", "header without its closing ']'", "header that the dialect does not read", "key
// line that the dialect does not read", "key line without its '='", "key line without '='
// or ':'", "key line without a key before its '='" (or ':'), "key line above the first
// header, or below one the dialect does not read", "value with a quote left open" and
// "value with an escape that the dialect does not read" and "include, which is not read". In
// every dialect but classic:
// - a key that appears again in a section is no problem: get() reads its last line (as the
//   dialects' programs do) and getAll() every line, in file order;
// - a header that appears again continues its section: sections() lists each section once,
//   under the line of its first header, with the key lines of all its headers in file order
//   (entries() gives them section by section);
// - get() gives the value as the dialect decodes it (quotes removed, escapes decoded, lines
//   joined). Where that changes the bytes, the view is of a decoded copy that the Profile
//   holds beside its text, valid as the other views are; Entry::text still gives the line as
//   the file spells it, and Entry::line and Entry::lastLine the lines an entry spans;
// - names are kept, and looked up, as the dialect compares them: where it ignores case they
//   are lower-cased (name() gives them so), elsewhere they compare byte for byte;
// - prefixMatching is classic's rule and is not used;
// - an Edit still changes lines by classic's rules (the dialects' own edits are to come), and
//   its commit reads the result in the dialect again.
// The dialects:
// - git: "#" and ";" begin a comment anywhere outside double quotes. A header is "[section]"
//   or '[section "subsection"]' (in quotes, "\" takes the next character as it is); the
//   section is named "section.subsection", the section part and keys in lower case, the
//   subsection as spelled; a lookup may name it so or as 'section "subsection"'. Old
//   "[section.sub]" is lower-cased whole. A key is letters, digits and "-" beginning with a
//   letter, "=" its separator; a key without "=" has the empty value. In a value the quotes
//   are removed, \n \t \b \\ \" decoded, a backslash at the line end joins the next line
//   (nothing in between), white space outside quotes is trimmed at both ends and each blank
//   inside kept as one space. Text after a header's "]" is read as a line of its own.
// - php: ";" begins a comment anywhere outside double quotes ("#" none). Keys and
//   sections compare byte for byte; a section's name is all between "[" and its first "]",
//   blanks included. A value is trimmed, and one pair of double quotes around all of it
//   removed (nothing else is decoded); a line without "=" is no entry. Key lines above the
//   first header are section "".
// - python: "#" and ";" begin comment lines only. A header's name is between "[" and the
//   line's last "]", as spelled (blanks too), compared byte for byte; keys are lower-cased.
//   The first "=" or ":" separates; key and value are trimmed. A line indented deeper than
//   its key line continues the value (joined by a line feed, blank lines inside kept, those
//   at the end dropped). Section DEFAULT gives its keys to every section that lacks them.
//   A key line above the first header, or without a separator, is a problem.
// - desktop: "#" begins comment lines only. A header is the whole line, "[" name "]" (blanks
//   after it allowed), the name as spelled and without brackets in it. Keys and names
//   compare byte for byte ("Name[de]" is a key of its own). The first "=" separates; the
//   key is trimmed, the value loses the blanks before it and keeps those after it, and its
//   escapes \s \n \t \r \\ are decoded (quotes are none). A key line above the first header
//   is a problem.
// - systemd: "#" and ";" begin comment lines only. A header is the whole line, as desktop's;
//   keys and names compare byte for byte; the first "=" separates, key and value trimmed,
//   quotes and escapes left to each setting. A line ending in an odd number of backslashes
//   continues: its last backslash becomes a space and the next line follows as it stands,
//   comment lines between passed (a blank line ends it). Every assignment is an entry:
//   getAll() gives them in file order, get() the last. A key line above the first header, or
//   without "=", is a problem.
// - mysql: "#" and ";" begin comment lines, and "#" a comment anywhere outside quotes of
//   either kind. A group's name runs from "[" to its first "]" without the blanks before
//   that "]" (those after "[" stay), text after it ignored; names are lower-cased, keys
//   compare byte for byte ("user_name" and "user-name" are two). The first "=" separates,
//   key and value trimmed; a key without "=" has the empty value. One pair of quotes of
//   either kind around the whole value is removed, and \n \t \r \b \s \" \' \\ decoded
//   (another escape stays as written). "!include" and "!includedir" lines are not followed
//   yet: each is a problem ("include, which is not read"). A key line above the first
//   group is a problem.
// - samba, editorconfig: named for dialectFromName() and
//   dialectForPath(); reading in them is not built yet, and load() and parse() throw
//   std::invalid_argument for them.
//
// Threads. A const Profile may be read from any number of threads at once; refresh(), an
// Edit's commit() and assignment change it and need the readers to wait. Views it gives stay
// valid until the Profile is destroyed or assigned to, or refresh() or commit() reads a new
// text into it; moving a Profile keeps them valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "vorlex/commit_options.h"
#include "vorlex/export.h"

namespace vorlex {

// The INI dialects a Profile reads (see "Dialects" above).
enum class Dialect { classic, git, systemd, desktop, php, mysql, python, samba, editorconfig };

// The dialect of a name as the command spells it ("classic", "git", "systemd", "desktop",
// "php", "mysql", "python", "samba", "editorconfig"); nullopt for any other name ("auto"
// included, which dialectForPath answers).
VORLEX_EXPORT std::optional<Dialect> dialectFromName(std::string_view name);
// The name of a dialect, as dialectFromName() takes it.
VORLEX_EXPORT std::string_view dialectName(Dialect dialect);
// The dialect a file's path tells, by its last component and the folder above it: php for
// php.ini and php-*.ini (or any .ini under a folder named php or conf.d of php); systemd for a
// unit's suffix (.service, .socket, .device, .mount, .automount, .swap, .target, .path,
// .timer, .slice, .scope, .network, .netdev, .link) and a .conf under a folder ending in
// ".d" whose name ends in a unit's suffix, or under a folder named system or user or
// systemd; desktop for .desktop, .directory; git for .gitconfig, .gitmodules, config in
// .git, and config in a folder named git; mysql for my.cnf and *.cnf; samba for smb.conf;
// python for setup.cfg, tox.ini, pytest.ini, .pylintrc, pylintrc, .flake8, .coveragerc,
// mypy.ini, .pypirc; editorconfig for .editorconfig; classic otherwise. "/" and "\" both
// separate components; names compare byte for byte.
VORLEX_EXPORT Dialect dialectForPath(std::string_view path);

// How a Profile reads its text.
struct ProfileOptions {
    // Lookups by IniFile's prefix rule instead of exact names (see above).
    bool prefixMatching = false;
    // load() and parse() throw the first of problems() as ProfileError (kind syntax).
    bool strict = false;
    // load() reads a missing file as an empty profile, and an Edit's commit() a file missing
    // by then as empty too, so that the commit creates it (with the permissions a new file
    // gets); without it a missing file is an io error for both.
    bool missingIsEmpty = false;
    // The dialect the text is read in (see "Dialects" above).
    Dialect dialect = Dialect::classic;
};

// Every failure of a Profile.
class VORLEX_EXPORT ProfileError : public std::runtime_error {
public:
    enum class Kind {
        io,         // the file could not be read, locked or written: code() is the system's
        syntax,     // a strict read met a problem: line() is its line
        badValue,   // a typed read met a value that is not of its type: line() is its line
        unstorable, // an edit asked for what the file cannot hold as given; nothing written
    };
    ProfileError(Kind kind, std::error_code code, std::string file, std::size_t line,
                 const std::string& message);

    Kind kind() const noexcept { return kind_; }
    // The system's code for io (a missing file compares equal to
    // std::errc::no_such_file_or_directory); std::errc::invalid_argument for the others.
    std::error_code code() const noexcept { return code_; }
    // The file's path as given to load(), empty for a Profile from parse().
    const std::string& file() const noexcept { return file_; }
    // The 1-based line the failure is about, 0 where none.
    std::size_t line() const noexcept { return line_; }
    // What failed and why, as what() says it after the file and the line it puts first
    // ("FILE:LINE: ", "FILE: " or "line LINE: ", as the two are known): for a message given to
    // the constructor that does not begin so, the whole of what(). A view into what(), valid
    // as long as the error lives.
    std::string_view reason() const;

private:
    Kind kind_;
    std::error_code code_;
    std::string file_;
    std::size_t line_;
};

// A line that does not read as its writer surely meant.
struct Problem {
    std::size_t line; // 1-based
    std::string what; // one of the phrases listed above
};

// One key line of a section, as lookups read it. The views point into the Profile's text.
struct Entry {
    std::string_view key;
    std::string_view value;
    std::size_t line;      // its 1-based line number
    std::string_view text; // the whole line, without its line end (all its lines, joined
                           // by their line ends, where a dialect continues it)
    std::size_t lastLine;  // the 1-based line it ends on: line but where a dialect
                           // continues it
};

class Profile;
namespace profile_detail {
struct Snapshot;
} // namespace profile_detail

// One header of the profile and the key lines below it up to the next header, or section "",
// the lines above the first header. A small handle into its Profile, valid as its views are.
class VORLEX_EXPORT Section {
public:
    class VORLEX_EXPORT Iterator {
    public:
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = Entry;
        using pointer = void;
        using iterator_category = std::input_iterator_tag;
        Entry operator*() const;
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        friend class Section;
        Iterator(const profile_detail::Snapshot* snapshot, std::size_t at)
            : snapshot_(snapshot), at_(at) {}
        const profile_detail::Snapshot* snapshot_;
        std::size_t at_;
    };

    // The name as its header spells it (between "[" and "]", without the blanks around it).
    std::string_view name() const;
    // The 1-based line of its header, 0 for section "".
    std::size_t line() const;
    // False for a header of a name that an earlier header already bears: lookups never read
    // its lines.
    bool first() const;
    // Its key lines in file order.
    Iterator begin() const;
    Iterator end() const;
    std::size_t size() const;

private:
    friend class Profile;
    friend class Sections;
    Section(const profile_detail::Snapshot* snapshot, std::size_t index)
        : snapshot_(snapshot), index_(index) {}
    const profile_detail::Snapshot* snapshot_;
    std::size_t index_;
};

// Every section in file order: section "" first (perhaps with no lines), then one for each
// header that names a section.
class VORLEX_EXPORT Sections {
public:
    class VORLEX_EXPORT Iterator {
    public:
        using value_type = Section;
        using difference_type = std::ptrdiff_t;
        using reference = Section;
        using pointer = void;
        using iterator_category = std::input_iterator_tag;
        Section operator*() const { return Section(snapshot_, at_); }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        friend class Sections;
        Iterator(const profile_detail::Snapshot* snapshot, std::size_t at)
            : snapshot_(snapshot), at_(at) {}
        const profile_detail::Snapshot* snapshot_;
        std::size_t at_;
    };
    Iterator begin() const { return Iterator(snapshot_, 0); }
    Iterator end() const { return Iterator(snapshot_, size()); }
    std::size_t size() const;

private:
    friend class Profile;
    explicit Sections(const profile_detail::Snapshot* snapshot) : snapshot_(snapshot) {}
    const profile_detail::Snapshot* snapshot_;
};

// A list of changes that commit() makes to its Profile's file in one rewrite. Each change sees
// the profile as the changes before it left it; the texts are copied. Nothing is checked or
// written before commit().
class VORLEX_EXPORT Edit {
public:
    // Sets the key in the section: the first line of the key in the section gets the new
    // value (a line "key = value", or "key" alone for an empty value, in place of the old one,
    // with its line end), unless it already reads as this value; a key the section lacks goes
    // on a new line after the section's last line; a section the profile lacks gets a new
    // header "[section]" at the end of the file, with the key below it.
    Edit& set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first line of the key in the section, with its line end; a missing section
    // or key changes nothing.
    Edit& remove(std::string_view section, std::string_view key);
    // The same in the whole file rather than one section: set() gives the key's first line
    // under any header (or above the first), in file order, the new value, and adds a key the
    // file lacks after the file's last line, in whatever section that line stands; no header
    // is ever added. removeInFile() removes that first line.
    Edit& setInFile(std::string_view key, std::string_view value);
    Edit& removeInFile(std::string_view key);
    // Removes every header of the section with every line up to the next header; nothing for
    // section "" (which has no header) or one the profile lacks.
    Edit& removeSection(std::string_view section);
    // Gives every header of the section the new name, in place between its "[" and "]", the
    // rest of each header line as it was; nothing for a section the profile lacks. Renaming to
    // a name another section already bears, or from or to "", is unstorable.
    Edit& renameSection(std::string_view from, std::string_view to);
    // Gives the first line of the key in the section the new key in place of the old one's
    // text (from the line's first non-blank character to the blanks before its "=", or to its
    // end), the rest of the line, its value and its line end as they were; nothing for a
    // section or key the profile lacks. A new key that another line of the section already
    // bears, or a line that would not read back as the new key with the same value, is
    // unstorable.
    Edit& renameKey(std::string_view section, std::string_view from, std::string_view to);

    bool empty() const { return changes_.empty(); }
    std::size_t size() const { return changes_.size(); }

    // Makes the changes in one rewrite, all or nothing, and empties the list. A loaded
    // Profile's file is read again as it stands, under the writers' lock that IniFile's
    // writers take too (another process's changes since load() are kept), changed, written
    // to a temporary beside it, made durable and renamed over it; a Profile from parse()
    // changes its own text. Every byte outside the changed lines stays as it was; each line
    // keeps its own line end, and each added line takes the line end of the file's first line
    // (the system's own for a file that has none). Afterwards the Profile holds the result,
    // as load() or parse() of it would. True when the text changed; false when the changes
    // left it as it was, in which case nothing is written. Throws ProfileError: unstorable,
    // before anything is written, for a name or value that would not read back as given (a
    // line break or Ctrl-Z in it, blanks at either end of a name or at the start of a value, a
    // "]" in a section, a "=" in a key or one that begins as a header or comment does, an
    // empty key); io when the file cannot be read, locked or replaced (the file is as it was),
    // and, code() std::errc::permission_denied, when it bears the read-only mark (no write
    // permission for its owner, on Windows the read-only attribute), which IniFile refuses as
    // well, whoever asks, root included, and whether or not the changes would change it.
    // The file's bytes stream through the changes into the temporary: besides the Profile's
    // text and the result read back into it, memory holds a block of the file and the lines
    // the changes add (and, for a list with a rename among other changes, the text between the
    // passes a rename takes alone).
    bool commit();
    // The same, ending as the options ask (a dry run, a backup, the change told: see
    // CommitOptions), which tell what changed; a dry run gives what commit() would give and
    // leaves the file, and the Profile, as they were, and a missing file to be created missing.
    bool commit(CommitOptions& options);
    // After a commit() that replaced the file: empty, or the system's reason when a step that
    // makes the change survive a crash failed once the new file was in place (flushing the
    // directory, closing the file); the change is made either way. Empty after any other call.
    const std::string& notDurable() const { return notDurable_; }

    struct Change {
        enum class Kind {
            set,
            remove,
            removeSection,
            renameSection,
            renameKey,
            setInFile,
            removeInFile
        };
        Kind kind;
        std::string section; // empty for setInFile and removeInFile
        std::string key;     // the new name for renameSection
        std::string value;   // the new key for renameKey
    };
    const std::vector<Change>& changes() const { return changes_; }

private:
    friend class Profile;
    explicit Edit(profile_detail::Snapshot* snapshot) : snapshot_(snapshot) {}
    bool commitWith(CommitOptions* options);
    profile_detail::Snapshot* snapshot_;
    std::vector<Change> changes_;
    std::string notDurable_;
};

class VORLEX_EXPORT Profile {
public:
    // Reads the file once. Throws ProfileError: io when it cannot be read (code() the
    // system's), syntax with options.strict for the first problem.
    static Profile load(const std::string& path, const ProfileOptions& options = {});
    // The same from a text in memory, which is copied.
    static Profile parse(std::string_view text, const ProfileOptions& options = {});

    Profile(Profile&& other) noexcept;
    Profile& operator=(Profile&& other) noexcept;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    ~Profile();

    // The value of the key's first line in the section: nullopt when the section or key is
    // absent, an empty view for a key with an empty value.
    std::optional<std::string_view> get(std::string_view section, std::string_view key) const;
    // The value converted: every integer type (decimal or "0x" hexadecimal, an optional sign,
    // blanks after the number allowed), bool (1/0, true/false, yes/no, on/off, ASCII case
    // ignored), double (decimal or scientific, "inf", "nan") and std::string (a copy). nullopt
    // when the key is absent; ProfileError (kind badValue) naming the section, the key, the
    // line and the value when the value is out of the type's range or not of its form.
    template <class T> std::optional<T> get(std::string_view section, std::string_view key) const {
        static_assert(std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                          std::is_same_v<T, std::string> ||
                          (std::is_integral_v<T> && !std::is_same_v<T, char> &&
                           !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char16_t> &&
                           !std::is_same_v<T, char32_t>),
                      "Profile::get<T> reads integers, bool, double and std::string");
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // Every integer type goes through the widest of its signedness, looked up and read
            // in one call.
            if constexpr (std::is_signed_v<T>) {
                std::optional<long long> read =
                    getSigned(section, key, static_cast<long long>(std::numeric_limits<T>::min()),
                              static_cast<long long>(std::numeric_limits<T>::max()));
                return read ? std::optional<T>(static_cast<T>(*read)) : std::nullopt;
            } else {
                std::optional<unsigned long long> read = getUnsigned(
                    section, key, static_cast<unsigned long long>(std::numeric_limits<T>::max()));
                return read ? std::optional<T>(static_cast<T>(*read)) : std::nullopt;
            }
        } else {
            std::optional<T> result;
            if (std::optional<Found> found = find(section, key)) {
                T value{};
                convert(*found, section, key, value);
                result = std::move(value);
            }
            return result;
        }
    }
    // The value of every line of the key in the section, in file order; empty when none.
    std::vector<std::string_view> getAll(std::string_view section, std::string_view key) const;
    // Every key line of the profile in file order, whatever its section, those below a header
    // without its "]" (which no section holds, and no lookup of a section reads) included: the
    // profile read as one scope. The views are valid as get's are.
    std::vector<Entry> entries() const;
    // Every section, section "" first, in file order.
    Sections sections() const;
    // The lines that do not read as their writer surely meant (see above), in file order.
    const std::vector<Problem>& problems() const;
    // The profile's bytes as they now stand, every byte of the file as read included.
    std::string text() const;
    // The path given to load(); empty for a Profile from parse().
    const std::string& file() const;

    // Reads the file again when it changed since it was read (another identity, size,
    // modification or status-change time: one look at the file when it did not); true when it
    // was read again. With missingIsEmpty a missing file reads as empty, as for load(): a file
    // gone since is read again as empty, one missing then and now is unchanged. False for a
    // Profile from parse(). Throws ProfileError as load() does, leaving the Profile as it was.
    bool refresh();
    // An empty list of changes to this Profile; it refers to the Profile's state, which
    // moving the Profile keeps, and must not outlive it.
    Edit edit();

private:
    friend class Edit;
    struct Found {
        std::string_view value;
        std::size_t line;
    };
    explicit Profile(std::unique_ptr<profile_detail::Snapshot> snapshot);
    std::optional<Found> find(std::string_view section, std::string_view key) const;
    void convert(const Found& found, std::string_view section, std::string_view key,
                 bool& value) const;
    void convert(const Found& found, std::string_view section, std::string_view key,
                 double& value) const;
    void convert(const Found& found, std::string_view section, std::string_view key,
                 std::string& value) const;
    // The key's value as an integer from low to high, or nullopt when absent; ProfileError
    // (badValue) for another value.
    std::optional<long long> getSigned(std::string_view section, std::string_view key,
                                       long long low, long long high) const;
    std::optional<unsigned long long> getUnsigned(std::string_view section, std::string_view key,
                                                  unsigned long long high) const;

    std::unique_ptr<profile_detail::Snapshot> snapshot_;
};

// One question asked of a profile that is read once for it, for a program that asks it and
// ends: the value (or every value) of a key in one scope.
struct ScanQuery {
    // The scope: a section (the lines after its first header, up to the next line that begins
    // with "["), "" for the lines above the first header, or none for the whole file, where a
    // header is no key line and ends nothing.
    std::optional<std::string> section;
    std::string key; // never empty
    // Names compared by prefix, as ProfileOptions::prefixMatching compares them; else exactly.
    bool prefixMatching = false;
    // Every line of the key in the scope, in file order; else only the first.
    bool all = false;
};

// Where scanProfile reads a profile's bytes: fills up to size bytes at buffer and gives their
// count, 0 at the end of the bytes and -1 when reading failed.
using ByteSource = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// Answers the query by one pass over the profile's bytes from their start, read from source in
// blocks, by the same rules of lines, names and values as a Profile loaded from those bytes
// (bytes past a Ctrl-Z never read, a CR that ends no line dropped), every line read whole
// whatever its length. The pass stops at the answer: at the first value unless all is asked
// for, else at the end of the scope. Memory holds a block of the bytes, the line being read
// when it is longer than that and a key line of the query's, and the values found: never the
// whole profile. The values go to values (emptied first), in file order; false when source
// failed, values then holding what was found before.
VORLEX_EXPORT bool scanProfile(const ByteSource& source, const ScanQuery& query,
                               std::vector<std::string>& values);

} // namespace vorlex
