// IniFile: one profile file of section headers, key lines and comments, read and rewritten line by
// line. Every lookup answers as a scan of the file as it is now would, whatever was changed through
// the file system since (written, truncated, renamed over, linked, mounted over, written through a
// shared mapping once synced, its times put back), whether the object was named by a whole path, a
// relative one or one through symbolic links, and in a child of any kind of fork. The first lookup
// scans the file with memory that does not grow with it; from the second lookup on (of the same key
// too), the object keeps the file's text with an index of its headers and key lines and answers
// from them while nothing shows a change. What shows it, checked at every such lookup: a change
// watch on the file, on every name on its path and on the table of mounts, with the file's own
// status (one question to the system for the events and the mounts, one for the status; a mark that
// a fork of any kind clears tells a child without a question); where no watch can be armed (the
// system's watches run out, a network file system), the identity of the file the name leads to now,
// with its size and its modification and change times in nanoseconds, and the text is kept only
// once the file has stood unchanged long enough for those times to tell a later change (more than a
// clock tick; three seconds where the file system keeps whole seconds).
//
// One object is used by one thread at a time, as a FILE* is (even a lookup changes its state:
// the line it holds, the image it loads), so threads that share one take turns through a lock
// of their own; objects of one profile may be used by as many threads and processes as like at
// once.
//
// On disk a line ends with CR LF; reading drops every CR, stops at Ctrl-Z and delivers lines
// in pieces of at most 1023 characters. A write copies the profile into a fresh temporary file
// beside it, makes that durable and renames it over the profile, so that the profile is always
// either the old or the new one, whole; writers of one profile take turns through a lock.
//
// Keys and sections match by prefix unless the object is set to exact matching; writes give
// every line end CR LF (dropping what reading drops) unless the object is set to keep the
// file's own line ends and every other byte outside its edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorlex/commit_options.h"
#include "vorlex/export.h"

class VORLEX_EXPORT IniFile {
public:
    // The bytes a scan asks of the file at once: the file is read in blocks of this size from
    // its start.
    static constexpr std::size_t readBlock = 256 * 1024;
    // The bytes a rewrite's scan, which copies what it reads, asks of the file at once instead:
    // a block small enough to stay in the processor's caches from its reading to its writing.
    static constexpr std::size_t copyBlock = 64 * 1024;
    // The longest piece of a line a lookup delivers: a longer line is read as several pieces,
    // each but its last this long.
    static constexpr std::size_t pieceLength = 1023;

    // How a lookup tells the line of a key or the header of a section.
    enum class Matching {
        // The line's text from its first non-blank character begins with the key, and the
        // header's text from its "[" begins with "[section]" (ASCII case ignored): the rule
        // every profile was written for, and the default.
        prefix,
        // The key is the text of a key line up to its first "=", the section the text between
        // the "[" of a header and its first "]", both without the white space around them,
        // and either must equal the one looked up whole (ASCII case ignored).
        exact,
    };
    // How the rewrite of apply treats the bytes of the file outside its edits.
    enum class LineEnds {
        // The format's rewrite rule, the default: every line end becomes CR LF, every CR that
        // stands before no line feed goes, and a Ctrl-Z ends the file (it and all after it
        // go).
        crlf,
        // Every byte outside the lines edited stays as it was: each kept line keeps its own
        // line end, a CR that stands before no line feed stays in place (with the line whose
        // text it stands in or begins, or at the end of the data with the last line), and a
        // Ctrl-Z with everything after it stays at the end, after the lines the edits add.
        // Each line the edits add gets the line end the file's first line end uses (or the
        // platform's own when the file has none yet); the data ends with a line end exactly
        // when it did before. A CR inside a line replaced or removed goes with that line.
        asFile,
    };

    // A list of changes that IniFile::apply makes in one rewrite. Each edit sees the profile
    // as the edits before it left it; the strings are copied. A section of none is the whole
    // file, as for writeString; the empty section is the lines above the first header.
    class VORLEX_EXPORT Edits {
    public:
        // Sets the key in the section (or, with none, in the whole file) as writeString does.
        void set(const char* section, const char* key, const char* value);
        // Removes the key's first line in the section's scope (or the whole file's); a missing
        // section or key changes nothing, and no header is ever added.
        void remove(const char* section, const char* key);
        // Removes every header of the section with every line up to the next header.
        void removeSection(const char* section);
        // The edits below are made only by an object set to whole lines (setWholeLines); any
        // other apply refuses a batch that holds one. Each decides on the file as the rewrite
        // reads it, under the writers' lock.
        //
        // Sets the key as set does, but only where a line of it stands in the scope: when none
        // does, the batch is unmet (see unmetEdit) and nothing is written.
        void setExisting(const char* section, const char* key, const char* value);
        // Removes every line of the key in the section's scope (or the whole file's), those
        // that edits before it added too.
        void removeAll(const char* section, const char* key);
        // Renames every header of the section: the text between its "[" and its first "]"
        // becomes the new name, every other byte of the line stays. Unmet when no header bears
        // the name; refused when another section bears the new one. A batch holding it holds
        // nothing else.
        void renameSection(const char* from, const char* to);
        // Renames the key's first line in the section's scope (the lines after the section's
        // first header; "" for the lines above every header): its name's bytes alone change.
        // Unmet when the section or the key is missing; refused when another key line of the
        // scope bears the new name, or when the line would not read back as the new key with
        // its value. A batch holding it holds nothing else.
        void renameKey(const char* section, const char* from, const char* to);
        bool empty() const { return list.empty(); }
        std::size_t size() const { return list.size(); }

        enum class Kind {
            set,
            remove,
            removeSection,
            setExisting,
            removeAll,
            renameSection, // section: the old name; value: the new one
            renameKey,     // key: the old name; value: the new one
        };
        struct Edit {
            Kind kind;
            std::optional<std::string> section;
            std::string key;
            std::string value;
        };
        const std::vector<Edit>& all() const { return list; }

    private:
        std::vector<Edit> list;
    };

    // The receivers of an enumeration: a section's name, and a key with the value a lookup of
    // it would read (the name of the section it stands in, empty above the first header). The
    // views are valid during the call only.
    using SectionVisitor = std::function<void(std::string_view section)>;
    using LongLineVisitor = std::function<void(std::int64_t lineNumber)>;
    using KeyVisitor =
        std::function<void(std::string_view section, std::string_view key, std::string_view value)>;
    // One step of forEachEntry: a section, named as its first header names it, or a key of the
    // section of the latest section entry before it (of the section "" while there is none),
    // with the value a lookup reads. line is the text of the line, or of the piece of an
    // over-long line, that it was read from: as the reader gives it (lone CRs gone), its line
    // end included when it has one, and on the file's first line the byte order mark.
    struct Entry {
        bool isSection;
        std::string_view name;  // the section's or the key's
        std::string_view value; // empty for a section
        std::string_view line;
    };
    // The receiver of forEachEntry: a run of count entries in file order, whose lines all lie
    // in one text in file order, so that lines next to each other in the file are next to each
    // other in memory. The entries and their views are valid during the call only.
    using EntryVisitor = std::function<void(const Entry* entries, std::size_t count)>;

    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    // The profile, its state and its settings pass to the new object; the object moved from
    // is then as a new one is, with no name and no profile open. Assigning closes the profile
    // the target had open first, as close does.
    IniFile(IniFile&& other) noexcept;
    IniFile& operator=(IniFile&& other) noexcept;

    // Names the profile: the path with its extension forced to the given one, or unchanged.
    void setFileName(const char* path, const char* extension);
    // Opens the named profile, creating it empty when create is set; 1 when it is open. A
    // profile with the read-only attribute, a directory or a missing one (unless created) gives
    // 0.
    int open(int create);
    // Opens the named profile for reading alone: it needs read permission only, whatever its
    // read-only attribute; 1 when it is open, 0 when it is missing or cannot be read. Writes
    // on it give 0, and close never deletes it.
    int openForReading();
    // Closes the profile and deletes it when it is empty (unless it was opened for reading).
    void close();

    // Chooses the matching rule of every later lookup and write; prefix until changed.
    void setMatching(Matching matching);
    // Chooses how every later apply treats the bytes outside its edits; crlf until changed.
    // writeString and the calls on it always follow the format's rule, as for crlf.
    void setLineEnds(LineEnds lineEnds);
    // With true, every later rewrite (apply, writeString and the writes on it) whose scan
    // reads through a line longer than a piece (see longLinesRead) leaves the profile as it
    // was and returns 0 with lastError empty, so that a caller who must treat such lines
    // whole can make the edit another way, having read the profile no more than the edit
    // itself reads it; false (the default) edits by pieces.
    void setLongLinesAbandon(bool abandon);
    // With true, every later apply reads the profile's lines whole whatever their length, as
    // vorlex::Profile reads them, and keeps every byte outside the lines it edits as
    // LineEnds::asFile does (whatever setLineEnds chose), except that a line a rename changes
    // keeps all of its bytes but the name's. The file streams through the rewrite: memory
    // holds the edits, the lines they add and a block of the file, and a long line only while
    // an edit may want it (a header, or a key line in an edit's scope). Such an apply also
    // makes the edits that only whole lines make (setExisting, removeAll and the renames).
    // false (the default) reads lines in pieces, as the lookups do.
    void setWholeLines(bool whole);
    // Scans on from the current position for the section's header; the line, or null.
    char* findSection(const char* name);
    // Scans on for the key's line, ending at the next header while section-scoped; the line,
    // or null.
    char* findKey(const char* key);

    // The key's value, held in this object until its next operation, or the default itself.
    const char* readString(const char* section, const char* key, const char* defaultValue);
    int readBool(const char* section, const char* key, int defaultValue);
    std::int32_t readLong(const char* section, const char* key, std::int32_t defaultValue);
    std::int16_t readInt(const char* section, const char* key, std::int16_t defaultValue);
    // True when the line that the last lookup found was longer than the 1023 characters a
    // lookup delivers, so that the text it gave (a value too) is only the line's first piece.
    bool lineWasCut() const;
    // A count that grows, by one or more, whenever a scan of this object reads through a line
    // longer than the 1023 characters of a piece (from its first piece, or past a whole piece
    // of it): a lookup that leaves it as it was found a whole line and passed over whole lines
    // only, none of which it could have taken a later piece of for a line of its own. A search
    // for a header passes over the lines before the next "[" unread, which no piece of could
    // be taken for a header; a lookup answered from the image an earlier one loaded reads
    // nothing. 0 when nothing was read.
    std::uint64_t longLinesRead() const;
    // Whether a line of the open profile is longer than a piece, so that the scans read it
    // cut (the rule longLinesRead counts by): the file read once from its start, stopping at
    // the first such line, with memory that does not grow with it. 1 when one is, 0 when none
    // is, -1 when the profile is not open or a read failed.
    int holdsLongLine();
    // Every byte of the value that the last readString found (not a default it gave): the
    // text it returned and, past a NUL byte in the value, which ends that text, the rest of
    // the value. Valid as that text is, until the next operation on the object.
    std::string_view valueRead() const;

    // Sets the key (a null value removes it) by rewriting the profile; 1 when done, else 0.
    // The key line is written as given ("key = value", or the key alone for an empty value,
    // under a header "[section]" added when missing), so that no line may hold what reading
    // ends a line or the data at or drops: a section, key or value holding a line feed, a CR or
    // a Ctrl-Z (byte 26) gives 0, the profile left as it was, not rewritten, with lastError
    // naming the first part that holds one and what it holds: "the section holds", "the key
    // holds" or "the value holds" followed by "a line end" (a line feed, or a CR before one),
    // "a CR" or "a Ctrl-Z". The typed writes below refuse a section or key so too.
    int writeString(const char* section, const char* key, const char* value);
    int writeBool(const char* section, const char* key, int flag);
    int writeLong(const char* section, const char* key, std::int32_t value);
    int writeInt(const char* section, const char* key, std::int16_t value);

    // Enumerations, each one pass over the profile in file order. Keys are told apart by the
    // exact rule whatever the matching mode, a key without text (a blank line) is no key, and
    // a header repeated later in the file adds nothing: its section is what a lookup scans,
    // the lines after its first header up to the next header. Each gives 1, or 0 without an
    // open profile (forEachKey also when the section named has no header).
    //
    // Every section's name once, as its first header spells it.
    int forEachSection(const SectionVisitor& visit);
    // Every key of the section once, with the value of its first line; with no section, every
    // key of the whole file once, as a lookup without a section finds it.
    int forEachKey(const char* section, const KeyVisitor& visit);
    // The same, and longLine is given the number (the first line is 1) of each line longer
    // than the 1023 characters of a piece that the enumeration reads (from the file's start
    // to the end of the section's scope), before the keys of its pieces: any piece of such a
    // line, not only its first, may have been given as a key of its own.
    int forEachKey(const char* section, const KeyVisitor& visit, const LongLineVisitor& longLine);
    // The keys above the first header (section ""), then each section once: its name, then
    // its keys, as forEachKey gives them.
    int forEachSectionKey(const SectionVisitor& visitSection, const KeyVisitor& visitKey);
    // What forEachSectionKey gives, with the line each came from, handed over in runs of many
    // entries (never more than one read block holds), so that a caller copying lines sees many
    // at once.
    int forEachEntry(const EntryVisitor& visit);

    // Why a key line of key and value under a header of section (none: no header) could not be
    // read back as exactly these, by a lookup of either matching rule and also as the file's
    // first line: empty when it could, else a phrase naming what would be lost, such as
    // "value '  v', which would read back as 'v'".
    std::string unstorable(const char* section, const char* key, const char* value) const;
    // The same for a batch: the phrase for its first edit whose section or key line could not
    // be read back as given (a removal of a section checks only the section), empty when every
    // edit can be stored. apply refuses exactly the batches this refuses, except that an object
    // set to whole lines takes lines longer than a piece; it also refuses a batch of the edits
    // only whole lines make when the object is not set so, and a rename beside other edits.
    std::string unstorable(const Edits& edits) const;
    // Makes every edit in one rewrite of the profile, all or (on any failure) none. A set
    // that finds its value already there leaves that line as it is, a removal that finds
    // nothing changes nothing, and a profile whose bytes the edits leave as they are (with
    // LineEnds::asFile: whose text as a lookup reads it) is not rewritten at all. Otherwise, with
    // CR LF line ends and prefix matching, the bytes are those writeString would give for the edits
    // one after another, except that a removal never adds a header and a removed piece of an
    // over-long line keeps the line end that ended it, so that no two lines join. 1 when done
    // (lastError may then hold a warning, as for writeString); 0, with nothing changed and the
    // reason in lastError, for an edit that unstorable refuses (a line feed, a CR or a Ctrl-Z in
    // any section, key or value of the batch among them), a profile not open for writing, or
    // a failed rewrite; 0, with nothing changed, lastError empty and unmetEdit set, for an edit
    // whose condition the file does not meet; 0 with the reason for a rename onto a name the
    // file already uses (see Edits). The rewrite holds the writers' lock from before it reads
    // the file until the copy is in place: every decision is made on the file as it is then.
    [[nodiscard]] int apply(const Edits& edits);
    // The same, ending as the options ask (a dry run, a backup, the change told: see
    // CommitOptions), which tell what changed; a dry run that would rewrite the profile gives 1
    // and leaves it as it was.
    [[nodiscard]] int apply(const Edits& edits, vorlex::CommitOptions& options);
    // After an apply that gave 0 because an edit's condition was not met by the file as the
    // rewrite read it (a setExisting without its line, a rename without what it renames):
    // that edit's place in the batch; none after any other apply. lastError is then empty and
    // the profile as it was.
    std::optional<std::size_t> unmetEdit() const;

    // The system's reason, in its words, for the last open or write that failed ("Not a
    // regular file", "No space left on device", ...), or the phrase of a write that refused
    // what it was given (see writeString and apply); after a write that succeeded, a warning
    // that its change is in place but might not survive a crash; empty when there was none.
    std::string lastError() const;

private:
    class VORLEX_HIDDEN Impl; // the profile's streams, buffers and scan state
    Impl& state();
    std::unique_ptr<Impl> impl; // null only in an object moved from, until it is used
};
