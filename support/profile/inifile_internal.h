// IniFile's part of the profile module: its constants, the rules its files share and
// IniFile::Impl, the whole state of one object. The map of the module's files and its words
// stand at the top of profile_internal.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/replace.h"
#include "platform/watch.h"
#include "profile_internal.h"
#include "vorlex/inifile.h"

namespace vorlex::profile_detail {

inline constexpr std::size_t writeBlock = 256 * 1024; // bytes handed to the file at once
// How much of a copy goes to the file before the system is asked to start putting it on the
// disk, so that the disk writes while the copy goes on and the final sync waits for less.
inline constexpr std::size_t writeOutStep = 1024 * 1024;
// How long a file must have stood unchanged before its image is trusted without a watch: a
// change within the clock tick of its last one could leave its times as they were. Whole
// seconds in the time are taken to mean a file system that keeps two-second times.
inline constexpr std::int64_t settleTime = 50'000'000;            // ns
inline constexpr std::int64_t coarseSettleTime = 3'000'000'000LL; // ns

// How a line ends in the text read: not at all (the last line, or a piece), LF or CR LF.
enum class LineEnd : unsigned char { none, lf, crlf };

inline const char* endText(LineEnd end) {
    return end == LineEnd::crlf ? "\r\n" : end == LineEnd::lf ? "\n" : "";
}

// Hashing and comparing section names as the scans compare them: ASCII letters without regard
// to case.
struct NameHash {
    std::size_t operator()(std::string_view name) const {
        std::uint64_t hash = 14695981039346656037ull;
        for (char c : name)
            hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211ull;
        return static_cast<std::size_t>(hash);
    }
};
struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const { return sameNoCase(a, b); }
};

// One line or piece as IniFile's reader cuts it from its text.
struct Piece {
    std::size_t length; // with its line end
    LineEnd end;        // none for a piece its line goes on after, and for the data's last
    bool cut;           // more text of its line follows in the next piece
    std::size_t textLength() const {
        return length - (end == LineEnd::crlf ? 2 : end == LineEnd::lf ? 1 : 0);
    }
};

// The one rule of pieces: the piece that begins at start, of the unread bytes there (where a CR
// stands only before a line feed), is its line up to its line feed when that comes within
// pieceLength characters, a CR LF counting as the one line feed it stands for; else the next
// pieceLength characters. None when those bytes may not be all there is (whole is false) and
// hold no whole piece yet; a piece of length 0 at the end of the whole text. A line feed among
// the first pieceLength bytes therefore always ends the piece: a scan needs to look no further.
[[gnu::always_inline]] inline std::optional<Piece> pieceAt(const char* start, std::size_t unread,
                                                           bool whole) {
    std::size_t limit = unread < pieceLength + 1 ? unread : pieceLength + 1;
    if (const void* found = std::memchr(start, '\n', limit)) {
        auto at = static_cast<std::size_t>(static_cast<const char*>(found) - start);
        bool withCr = at > 0 && start[at - 1] == '\r';
        if (at + (withCr ? 0 : 1) <= pieceLength)
            return Piece{at + 1, withCr ? LineEnd::crlf : LineEnd::lf, false};
        return Piece{pieceLength, LineEnd::none, at - (withCr ? 1 : 0) > pieceLength};
    }
    // A CR in the text always has its line feed behind it.
    if (unread > pieceLength)
        return Piece{pieceLength, LineEnd::none, start[pieceLength] != '\r'};
    if (!whole)
        return std::nullopt;
    return Piece{unread, LineEnd::none, false};
}

// Where the piece that holds the byte offset bytes into a line begins, from the line's start,
// when no line feed stands before it: each piece of a line but its last is a whole piece long.
constexpr std::size_t pieceStartAt(std::size_t offset) {
    return offset / pieceLength * pieceLength;
}

// Line ends (line_ends.cpp).
// The position of the first byte in text that ends the data or must go: a Ctrl-Z, or a CR not
// followed by a line feed (also one that ends the text); size when there is none.
std::size_t firstDroppedOrEnd(const char* text, std::size_t size);
// The position of the first line feed in text without a CR before it (one at the start counts
// as such), or size when there is none.
std::size_t firstBareLineFeed(const char* text, std::size_t size);
// Their scalar twins, which give the same answers byte by byte in every build.
std::size_t firstDroppedOrEndScalar(const char* text, std::size_t size);
std::size_t firstBareLineFeedScalar(const char* text, std::size_t size);
// Turns raw file bytes into the text the scans read, in place: cut at the first Ctrl-Z, every
// CR dropped that does not stand before a line feed. The new size; cut tells whether a Ctrl-Z
// ended the data.
std::size_t translate(char* text, std::size_t size, bool& cut);

// The first loss unstorable finds in a batch, empty when there is none (inifile_storable.cpp):
// for lines read in pieces, or, with longestLine 0, for lines read whole.
std::string editsLoss(const IniFile::Edits& edits, std::size_t longestLine = pieceLength);
// Why writeString refuses a section (none when null), key and value: the part that holds a byte
// no line can hold, as "the value holds a line end"; empty when it takes them
// (inifile_storable.cpp).
std::string writeLoss(const char* section, const char* key, const char* value);

} // namespace vorlex::profile_detail

// The whole state of one IniFile: the profile's streams, the line buffer and the scan state.
class IniFile::Impl {
public:
    Impl() { line[0] = '\0'; }
    ~Impl() { close(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Names the profile: the path with its extension forced to the given one, or unchanged.
    void setFileName(const char* path, const char* extension);
    // Opens the named profile, creating it empty when create is set; 1 when it is open.
    int open(int create);
    // Closes the profile and deletes it when it is empty.
    void close();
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
    // Sets the key (a null value removes it) by rewriting the profile; 1 when done, else 0.
    int writeString(const char* section, const char* key, const char* value);
    int writeBool(const char* section, const char* key, int flag);
    int writeLong(const char* section, const char* key, std::int32_t value);
    int writeInt(const char* section, const char* key, std::int16_t value);
    // The system's reason for the last open or write that failed, or for the warning of the
    // last write that succeeded; empty when there was none.
    std::string lastError() const { return refusal.empty() ? error.message() : refusal; }
    void clearError() {
        error = {};
        refusal.clear();
    }
    int openForReading();
    int forEachSection(const SectionVisitor& visit);
    int forEachKey(const char* section, const KeyVisitor& visit,
                   const LongLineVisitor& longLine = {});
    int forEachSectionKey(const SectionVisitor& visitSection, const KeyVisitor& visitKey);
    int forEachEntry(const EntryVisitor& visit);
    int apply(const Edits& edits);

    // The profile's text as the scans see it: read in large blocks, cut at the first Ctrl-Z,
    // carriage returns dropped except those before a line feed, handed out one line (or
    // 1023-character piece) at a time.
    struct Reader {
        std::unique_ptr<char[]> buffer;
        char* data = nullptr; // the text read: the buffer, or the image while one serves
        std::size_t pos = 0;
        std::size_t end = 0;
        std::int64_t offset = 0; // text offset of the next line
        // While a write copies, the lines passed over that are still to be copied: from
        // copyFrom to passedEnd in the buffer. They go to the copy in one run, before the
        // buffer moves on and before any text of the write's own.
        std::size_t copyFrom = 0;
        std::size_t passedEnd = 0;
        bool atEnd = false;  // nothing more comes from the file
        bool failed = false; // a read error ended the data
        // The last block ended with a CR, held back until the next block tells whether a line
        // feed follows it (which keeps it) or not (which drops it).
        bool heldCr = false;
        // What the text read so far amounts to: its length, whether a byte order mark begins
        // it and its last byte.
        std::int64_t textSize = 0;
        bool startsWithMark = false;
        char lastByte = '\0';
    };
    // The whole text of the profile as the reader delivers it, kept from the second lookup on
    // while the file stays the same version, with the first header line of each name, so that
    // a program loading its settings key by key does not scan the file once for every key.
    struct Image {
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
        platform::FileIdentity status; // the version of the file it holds
        bool valid = false;
        std::vector<std::size_t> headers; // offsets of every header line, in file order
        // The name of a header line as the matching in force reads it (by prefix: all between
        // "[" and the first "]"; exact: that without its blanks), to the first such line.
        // The index in headers of the first such line.
        std::unordered_map<std::string_view, std::size_t, vorlex::profile_detail::NameHash,
                           vorlex::profile_detail::NameEqual>
            firstHeader;
        bool exactNames = false; // the matching firstHeader and keys were made for
        // The key lines of a section, from its header to the next one, by the name the matching
        // in force tests (by prefix: the text up to the first blank or "="; exact: the text
        // before the first "=" without its blanks), sorted by that name as the matching
        // compares names and then by place, so that a lookup is a binary search.
        struct KeyLine {
            std::size_t line;       // offset of the line (or piece) in the text
            std::uint64_t head;     // the name's first eight bytes as the matching orders them
            std::uint16_t nameAt;   // where its name begins, from the line's start
            std::uint16_t nameSize; // the name's length
            std::uint16_t length;   // the line's length, its line end included
            bool hasCr;             // its line end is CR LF
            bool cut;               // more text of its line follows in the next piece
        };
        std::vector<KeyLine> keys;
        // For each header line (and for the whole text), its key lines in keys: from first to
        // last, once listed.
        struct SectionKeys {
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            bool listed = false;
        };
        std::vector<SectionKeys> sectionKeys;
        SectionKeys wholeKeys; // the key lines of the whole text, for a lookup without a section
        // The section the last lookup through the index found, by the name it was asked by.
        std::string lastName;
        std::size_t lastHeader = 0;
        bool lastValid = false;
    };
    // The temporary copy: each line feed goes to disk as CR LF.
    struct Writer {
        std::unique_ptr<char[]> buffer;
        std::size_t used = 0;
        bool atLineStart = true; // the next byte begins a line (also after a lone mark)
        bool failed = false;
        std::int64_t written = 0;  // bytes handed on since the write began
        std::int64_t stored = 0;   // bytes given to the temporary
        std::int64_t unsynced = 0; // where the bytes whose write-out is not started begin
        bool converted = false;    // a line feed of the file's went out as CR LF
        bool holdLineEnd = false;  // the last line end handed on stays in the buffer
    };
    // What reading drops from a file's bytes, for a rewrite that keeps them: each CR that
    // stands before no line feed, by the place in the text read of the byte it stood before
    // (the text's size for one after its last byte), in order; and the Ctrl-Z that ends the
    // data, with every byte after it, which stay where they were in the buffer read.
    struct Dropped {
        std::vector<std::size_t> loneCrs;
        std::size_t tailAt = 0; // in the buffer read
        std::size_t tailSize = 0;
    };

    bool openStream(bool create);
    void closeStream();
    bool note(const platform::Error& reason);
    bool refuse(std::string reason);
    int replaceProfile(const std::function<bool()>& copyWithEdit);
    bool endsHere(vorlex::CommitOptions& options, int& result);
    void rewind(bool fromImage = false);
    bool refill();
    bool nextLine();
    bool nextHeader();
    void currentText(const char*& text, const char*& stop) const;
    bool settled(const platform::FileIdentity& status) const;
    bool loadImage(const platform::FileIdentity& status);
    void dropImage();
    void indexHeaders();
    bool seekSection(const char* name);
    std::optional<std::size_t> sectionIndex(const char* name);
    const Image::SectionKeys& keysOf(std::optional<std::size_t> header);
    void listKeys(Image::SectionKeys& listed, std::size_t end);
    bool seekKey(std::optional<std::size_t> header, const char* key, std::size_t length);
    bool indexedKey(const char* key, std::size_t& length) const;
    bool refreshIfReplaced();
    // The three steps of readString: choose the source, locate the key's line, take its value.
    std::optional<bool> chooseSource();
    bool locate(const char* section, const char* key, bool fromImage);
    const char* takeValue();
    void holdCurrent();
    void passOver();
    void skipTo(const char* lineStart);
    bool copying() const { return copyLines != 0 && replacement.active(); }
    void dropUnpassed();
    void flushPassed();
    void emit(const char* data, std::size_t size);
    void emitLine(const char* data, std::size_t size);
    void put(const char* data, std::size_t size);
    // A line the write adds begins a line of its own, after the line end given when the copy
    // stands after a last line without one; and ends with the line end given.
    void beginOwnLine(std::string_view lineEnd);
    void endOwnLine(std::string_view lineEnd);
    void put(std::string_view text) { put(text.data(), text.size()); }
    // Where a write's copy stands once it looked for its section: in it, in one whose header it
    // added, or at the end with no section found.
    enum class Scope { found, added, missing };
    Scope copyToScope(const char* section, bool add, std::string_view lineEnd);
    void putKeyLine(std::string_view key, std::string_view value);
    void keepMark();
    bool flushWriter();
    bool store(const char* data, std::size_t size);
    void copyRest();
    void rewrite(const char* section, const char* key, const char* value);
    bool readWhole(std::unique_ptr<char[]>& text, std::size_t& size, Dropped* dropped);
    int holdsLongLine();
    void startCopy();
    bool copyEdited(const Edits& edits);
    bool copyWithOneEdit(const Edits& edits);
    int applyStreamed(const Edits& edits);
    template <bool withKeys, class Visit, class BeforeMove>
    bool scanParts(Visit&& visit, BeforeMove&& beforeMove);
    template <class OnSection, class OnKey, class BeforeMove>
    bool scanSectionKeys(OnSection&& onSection, OnKey&& onKey, BeforeMove&& beforeMove);

    std::string fileName;
    char line[1024];
    int stoppedAtHeader = 0;
    int copyLines = 0;
    int sectionScoped = 1;

    platform::File file;               // the profile, open while the object has a file
    platform::Replacement replacement; // the temporary copy, active only inside a write
    platform::FileIdentity fileIdentity;
    bool readOnlyAccess = false;      // opened for reading only: writes return 0
    bool readingOnly = false;         // opened by openForReading: never written nor deleted
    bool exact = false;               // exact matching rather than by prefix
    bool keepLineEnds = false;        // rewrites keep the file's own line ends
    bool abandonLongLines = false;    // an apply that reads through a long line is abandoned
    bool wholeLines = false;          // an apply reads lines whole and streams them (StreamedEdit)
    std::optional<std::size_t> unmet; // see IniFile::unmetEdit
    platform::Error error;            // what the last open or write met
    std::string refusal; // why the last apply refused its edits, which lastError gives then
    vorlex::CommitOptions* commitOptions = nullptr; // how the running apply ends, if asked
    Reader reader;
    Writer writer;
    Image image;
    // Watches the profile while the image serves, so that a lookup learns of any change by one
    // cheap question instead of examining the file: armed just before the image is read and
    // let go with it, so that an armed watch always stands for the image.
    platform::ChangeWatch watch;
    // The lookups made so far: the first scans the file, a later one loads the image.
    int lookups = 0;
    // The line most recently read, still in the reader's buffer: its text and length, and
    // whether a byte order mark that began the file was passed over before it.
    const char* current = nullptr;
    std::size_t currentLength = 0;
    bool currentHasCr = false; // its line end is CR LF
    bool currentHasMark = false;
    bool currentCut = false;         // more text of its line follows in the next piece
    bool lineCut = false;            // the line held in line is such a first piece
    std::uint64_t longLinesRead = 0; // see IniFile::longLinesRead
    std::size_t lineLength = 0;      // of the text held in line, NUL bytes in it included
};
