// Profile files: the line reader and writer with their own text translation, the scans, the
// reads, and the rewrite through a temporary copy.
#include "vorlex/inifile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/replace.h"
#include "platform/text.h"
#include "platform/watch.h"
#include "vorlex/support.h"

namespace {

constexpr std::size_t pieceLength = 1023;      // the longest piece of a line a scan sees
constexpr std::size_t writeBlock = 256 * 1024; // bytes handed to the file at once
// How much of a copy goes to the file before the system is asked to start putting it on the
// disk, so that the disk writes while the copy goes on and the final sync waits for less.
constexpr std::size_t writeOutStep = 1024 * 1024;
constexpr char ctrlZ = 26;
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t markLength = 3;
// How long a writer waits for the writers before it; beyond it the write fails and says so.
constexpr std::chrono::milliseconds writerWait = std::chrono::minutes(10);
// How long a file must have stood unchanged before its in-memory image is trusted without a
// watch: a change within the clock tick of its last one could leave its times as they were. Whole
// seconds in the time are taken to mean a file system that keeps two-second times.
constexpr std::int64_t settleTime = 50'000'000;            // ns
constexpr std::int64_t coarseSettleTime = 3'000'000'000LL; // ns

constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first length characters of text equal pattern, ASCII letters without regard to case.
bool equalNoCase(const char* text, const char* pattern, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (lowerAscii(text[i]) != lowerAscii(pattern[i]))
            return false;
    return true;
}

// The text of a line from its first character that is not white space, past a byte order mark
// that begins the file.
std::string_view significant(std::string_view text, bool hasMark) {
    std::size_t at = hasMark ? markLength : 0;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return text.substr(at);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The exact key of a line's significant text: up to its first "=", without the blanks around
// it; no key for a header or a comment.
std::optional<std::string_view> exactKey(std::string_view text) {
    if (text.empty())
        return std::string_view();
    if (text[0] == '[' || text[0] == ';' || text[0] == '#')
        return std::nullopt;
    return trimmed(text.substr(0, text.find('=')));
}

// The exact name of a header's significant text (it begins with "["): between the "[" and the
// first "]", without the blanks around it; none when no "]" closes it.
std::optional<std::string_view> exactSection(std::string_view text) {
    std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view name = text.substr(1, close - 1);
    if (!name.empty() && !isSpace(name.front()) && !isSpace(name.back()))
        return name; // the usual "[name]", with nothing to trim
    return trimmed(name);
}

// A line (or piece) of the profile as the enumerations read it: a header, with its significant
// text from its "[", a key line, with its exact key and the value a lookup reads, or neither
// (a comment, a blank line, a line without key text); with the line's whole text as read.
struct LineParts {
    enum class Kind : unsigned char { none, header, key };
    Kind kind = Kind::none;
    std::string_view header;
    std::string_view key;
    std::string_view value;
    std::string_view line;
    bool cut = false; // more text of its line follows in the next piece
};

// The parts of a line's text from begin to end (its line end and a byte order mark that began
// the file left out), equals being its first "=", or null when it has none.
// What partsOf tells of a byte at a glance: white space, and what cannot begin a key's text
// (white space, the ";" or "#" of a comment, the "[" of a header).
enum : unsigned char { spaceByte = 1, noKeyStart = 2 };
constexpr std::array<unsigned char, 256> byteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (std::size_t c = 0; c < classes.size(); ++c) {
        char byte = static_cast<char>(static_cast<unsigned char>(c));
        if (isSpace(byte))
            classes[c] = spaceByte | noKeyStart;
        else if (byte == ';' || byte == '#' || byte == '[')
            classes[c] = noKeyStart;
    }
    return classes;
}();

[[gnu::always_inline]] inline unsigned char classOf(char c) {
    return byteClasses[static_cast<unsigned char>(c)];
}

[[gnu::always_inline]] inline LineParts partsOf(const char* begin, const char* end,
                                                const char* equals) {
    LineParts parts;
    // The common "key = value": one blank on either side of the "=", none before the key.
    if (equals != nullptr && equals - begin >= 2 && end - equals >= 3 && equals[-1] == ' ' &&
        equals[1] == ' ' &&
        ((classOf(*begin) & noKeyStart) |
         ((classOf(equals[-2]) | classOf(equals[2])) & spaceByte)) == 0) {
        parts.kind = LineParts::Kind::key;
        parts.key = std::string_view(begin, static_cast<std::size_t>(equals - 1 - begin));
        parts.value = std::string_view(equals + 2, static_cast<std::size_t>(end - equals - 2));
        return parts;
    }
    while (begin < end && isSpace(*begin))
        ++begin;
    if (begin == end || *begin == ';' || *begin == '#')
        return parts;
    if (*begin == '[') {
        parts.kind = LineParts::Kind::header;
        parts.header = std::string_view(begin, static_cast<std::size_t>(end - begin));
        return parts;
    }
    const char* keyEnd = equals != nullptr ? equals : end;
    while (keyEnd > begin && isSpace(keyEnd[-1]))
        --keyEnd;
    if (keyEnd == begin)
        return parts;
    parts.kind = LineParts::Kind::key;
    parts.key = std::string_view(begin, static_cast<std::size_t>(keyEnd - begin));
    if (equals != nullptr) {
        const char* value = equals + 1;
        while (value < end && isSpace(*value))
            ++value;
        parts.value = std::string_view(value, static_cast<std::size_t>(end - value));
    }
    return parts;
}

// The first line feed from text up to limit, or null when there is none; equals becomes the
// first "=" before it (null when there is none). One pass over 32-byte groups, looking for
// both at once, then byte by byte.
[[gnu::always_inline]] inline const char* lineFeedAndEquals(const char* text, const char* limit,
                                                            const char*& equals) {
    equals = nullptr;
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i equalSigns = _mm_set1_epi8('=');
    auto found = [](__m128i low, __m128i high, __m128i wanted) {
        auto bits = [&](__m128i bytes) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        };
        return bits(low) | bits(high) << 16;
    };
    for (; limit - text >= 32; text += 32) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
        std::uint32_t lf = found(low, high, lineFeeds);
        if (equals == nullptr) {
            std::uint32_t eq = found(low, high, equalSigns);
            if (lf != 0)
                eq &= (lf - 1) & ~lf; // the signs before the line feed
            if (eq != 0)
                equals = text + std::countr_zero(eq);
        }
        if (lf != 0)
            return text + std::countr_zero(lf);
    }
#endif
    for (; text < limit; ++text) {
        if (*text == '\n')
            return text;
        if (*text == '=' && equals == nullptr)
            equals = text;
    }
    return nullptr;
}

// The value a lookup reads from a key line's text without its line end: after the first "="
// and the white space that directly follows it; empty without "=".
std::string_view valueOf(std::string_view text) {
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return std::string_view();
    std::size_t at = equals + 1;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return text.substr(at);
}

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && equalNoCase(a.data(), b.data(), a.size());
}

// The position of the first byte in text that ends the data or must go: a Ctrl-Z, or a CR not
// followed by a line feed (also one that ends the text); size when there is none. One pass over
// whole 16-byte groups, then byte by byte.
std::size_t firstDroppedOrEnd(const char* text, std::size_t size) {
    std::size_t i = 0;
#if defined(__GNUC__)
    using Bytes = unsigned char __attribute__((vector_size(16)));
    auto found = [text](std::size_t at) {
        Bytes here, next;
        std::memcpy(&here, text + at, sizeof here);
        std::memcpy(&next, text + at + 1, sizeof next);
        return (here == ctrlZ) | ((here == '\r') & (next != '\n'));
    };
    auto any = [](auto bytes) {
        std::uint64_t half[2];
        std::memcpy(half, &bytes, sizeof half);
        return (half[0] | half[1]) != 0;
    };
    // Four groups at a time while all of them and the byte after them can be read.
    for (; i + 65 <= size; i += 64)
        if (any(found(i) | found(i + 16) | found(i + 32) | found(i + 48)))
            break;
    for (; i + 17 <= size; i += 16)
        if (any(found(i)))
            break;
#endif
    for (; i < size; ++i)
        if (text[i] == ctrlZ || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')))
            return i;
    return size;
}

// The position of the first line feed in text without a CR before it (one at the start counts
// as such), or size when there is none.
std::size_t firstBareLineFeed(const char* text, std::size_t size) {
    if (size == 0 || text[0] == '\n')
        return 0;
    std::size_t i = 1;
#if defined(__GNUC__)
    using Bytes = unsigned char __attribute__((vector_size(16)));
    for (; i + 16 <= size; i += 16) {
        Bytes here, before;
        std::memcpy(&here, text + i, sizeof here);
        std::memcpy(&before, text + i - 1, sizeof before);
        auto found = (here == '\n') & (before != '\r');
        std::uint64_t half[2];
        std::memcpy(half, &found, sizeof half);
        if ((half[0] | half[1]) != 0)
            break;
    }
#endif
    for (; i < size; ++i)
        if (text[i] == '\n' && text[i - 1] != '\r')
            return i;
    return size;
}

// Turns raw file bytes into the text the scans read, in place: cut at the first Ctrl-Z, every
// CR dropped that does not stand before a line feed. The new size; cut tells whether a Ctrl-Z
// ended the data.
std::size_t translate(char* text, std::size_t size, bool& cut) {
    cut = false;
    std::size_t to = firstDroppedOrEnd(text, size);
    std::size_t from = to;
    while (from < size) {
        if (text[from] == ctrlZ) {
            cut = true;
            break;
        }
        ++from; // the lone CR goes
        std::size_t run = firstDroppedOrEnd(text + from, size - from);
        std::memmove(text + to, text + from, run);
        to += run;
        from += run;
    }
    return to;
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
    bool operator()(std::string_view a, std::string_view b) const {
        return a.size() == b.size() && equalNoCase(a.data(), b.data(), a.size());
    }
};

} // namespace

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
    std::string lastError() const { return error.message(); }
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
        std::unordered_map<std::string_view, std::size_t, NameHash, NameEqual> firstHeader;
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
        // For each header line, its key lines in keys: from first to last, once listed.
        struct SectionKeys {
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            bool listed = false;
        };
        std::vector<SectionKeys> sectionKeys;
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
    int replaceProfile(const std::function<bool()>& copyWithEdit);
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
    void listKeys(std::size_t header);
    bool seekKey(std::size_t header, const char* key, std::size_t length);
    bool indexedKey(const char* key, std::size_t& length) const;
    bool refreshIfReplaced();
    void holdCurrent();
    void passOver();
    void skipTo(const char* lineStart);
    bool copying() const { return copyLines != 0 && replacement.active(); }
    void dropUnpassed();
    void flushPassed();
    void emit(const char* data, std::size_t size);
    void emitLine(const char* data, std::size_t size);
    void put(const char* data, std::size_t size);
    void putLine(const char* data, std::size_t size);
    void beginOwnLine();
    bool flushWriter();
    bool store(const char* data, std::size_t size);
    void copyRest();
    void rewrite(const char* section, const char* key, const char* value);
    bool headerMatches(const char* p, const char* stop, const char* name, std::size_t length) const;
    bool keyMatches(const char* p, const char* stop, const char* key, std::size_t length) const;
    bool readWhole(std::unique_ptr<char[]>& text, std::size_t& size, Dropped* dropped);
    void startCopy();
    bool copyEdited(const Edits& edits);
    bool copyWithOneEdit(const Edits& edits);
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
    bool readOnlyAccess = false; // opened for reading only: writes return 0
    bool readingOnly = false;    // opened by openForReading: never written nor deleted
    bool exact = false;          // exact matching rather than by prefix
    bool keepLineEnds = false;   // rewrites keep the file's own line ends
    platform::Error error;       // what the last open or write met
    Reader reader;
    Writer writer;
    Image image;
    // Watches the profile while the image serves, so that a lookup learns of any change by one
    // cheap question instead of examining the file: armed just before the image is read and
    // let go with it, so that an armed watch always stands for the image.
    platform::ChangeWatch watch;
    // The previous lookup, so that a second lookup of the same key does not load the image.
    int lookups = 0;
    bool previousScoped = false;
    std::string previousSection;
    std::string previousKey;
    // The line most recently read, still in the reader's buffer: its text and length, and
    // whether a byte order mark that began the file was passed over before it.
    const char* current = nullptr;
    std::size_t currentLength = 0;
    bool currentHasCr = false; // its line end is CR LF
    bool currentHasMark = false;
    bool currentCut = false;    // more text of its line follows in the next piece
    bool lineCut = false;       // the line held in line is such a first piece
    std::size_t lineLength = 0; // of the text held in line, NUL bytes in it included
};

void IniFile::Impl::setFileName(const char* path, const char* extension) {
    if (extension != nullptr)
        support::forceExtension(fileName, path, extension);
    else
        fileName.assign(path);
}

int IniFile::Impl::open(int create) {
    if (file.isOpen())
        return 1;
    error = {};
    platform::FileIdentity identity;
    platform::Error found = platform::identityOf(fileName.c_str(), identity);
    if (!found) {
        // Only a plain file is a profile; the read-only attribute refuses it whoever asks,
        // root included.
        unsigned attributes = 0;
        if (!identity.regular) {
            note(platform::Error(platform::ErrorCode::notRegular, 0));
            return 0;
        }
        if (!platform::getAttributes(fileName.c_str(), attributes) ||
            (attributes & platform::attrReadOnly) != 0) {
            note(platform::Error(platform::ErrorCode::accessDenied, 0));
            return 0;
        }
        return openStream(false) ? 1 : 0;
    }
    // A missing profile (a dangling link's target included) may be created; a loop of links
    // or a path that cannot be examined is an error.
    if (found.code() != platform::ErrorCode::notFound || create == 0) {
        note(found);
        return 0;
    }
    return openStream(true) ? 1 : 0;
}

int IniFile::Impl::openForReading() {
    if (file.isOpen())
        return 1;
    error = {};
    readingOnly = true;
    if (openStream(false))
        return 1;
    readingOnly = false;
    return 0;
}

// Keeps a failure's reason for lastError; true when there was one.
bool IniFile::Impl::note(const platform::Error& reason) {
    if (reason)
        error = reason;
    return static_cast<bool>(reason);
}

void IniFile::Impl::close() {
    if (!file.isOpen())
        return;
    // A profile watched since it was read with something in it still has something in it.
    bool mayDelete = !readOnlyAccess && !readingOnly &&
                     !(watch.armed() && image.status.size > 0 && !watch.changed());
    readingOnly = false;
    closeStream();
    if (!mayDelete)
        return;
    // Only this one file is deleted, and only when it holds nothing at all: its own size
    // decides, whatever its name looks like. A profile that is not empty is left without
    // taking any lock, so that a reader never waits for writers; an empty one is checked
    // again under the writers' lock, so that a profile another process has just filled is
    // never taken for the empty one.
    platform::FileIdentity now;
    if (platform::identityOf(fileName.c_str(), now) || !now.regular || now.size != 0)
        return;
    platform::WriterLock lock;
    if (!lock.acquire(fileName.c_str(), writerWait) &&
        !platform::identityOf(fileName.c_str(), now) && now.regular && now.size == 0)
        platform::removeFile(fileName.c_str());
}

// Opens the profile, for reading and writing where the system allows it, else for reading,
// and notes which file it is. Only a regular file is opened: a FIFO or device is refused
// without waiting on it or reading it.
bool IniFile::Impl::openStream(bool create) {
    readOnlyAccess = false;
    platform::Error reason;
    unsigned mode = platform::File::forRead | platform::File::forWrite |
                    platform::File::regularOnly | (create ? platform::File::create : 0u);
    if (readingOnly || !file.open(fileName.c_str(), mode, &reason)) {
        if ((!readingOnly && reason.code() != platform::ErrorCode::accessDenied) ||
            !file.open(fileName.c_str(), platform::File::forRead | platform::File::regularOnly,
                       &reason))
            return !note(reason);
        readOnlyAccess = true;
    }
    if (note(file.identity(fileIdentity))) {
        file.close();
        return false;
    }
    if (!reader.buffer)
        reader.buffer.reset(new char[readBlock + pieceLength + 1]);
    rewind();
    return true;
}

void IniFile::Impl::closeStream() {
    file.close();
    reader.pos = reader.end = 0;
    reader.data = reader.buffer.get();
    current = nullptr;
    dropImage();
}

// Another process may have put a new profile in place since the last operation: then the
// name is opened again, so that this operation reads the new one.
bool IniFile::Impl::refreshIfReplaced() {
    platform::FileIdentity now;
    if (!platform::identityOf(fileName.c_str(), now) && !now.sameFile(fileIdentity)) {
        closeStream();
        return openStream(false);
    }
    return true;
}

// Starts the reader at the text's beginning: the image's, which is all there, or the file's.
void IniFile::Impl::rewind(bool fromImage) {
    reader.pos = reader.end = 0;
    reader.offset = 0;
    reader.copyFrom = reader.passedEnd = 0;
    reader.atEnd = reader.failed = false;
    reader.heldCr = false;
    reader.textSize = 0;
    reader.startsWithMark = false;
    reader.lastByte = '\0';
    current = nullptr;
    lineCut = false;
    if (fromImage) {
        reader.data = image.text.get();
        reader.end = image.size;
        reader.atEnd = true;
        return;
    }
    reader.data = reader.buffer.get();
    if (!file.rewind())
        reader.atEnd = reader.failed = true;
}

// Whether the file's times would tell any later change from this version: the system's
// clock has moved on by more than a tick since its last change. The change time decides where
// the system keeps one, since the modification time can be put back; a time of 0 says it is
// not known.
bool IniFile::Impl::settled(const platform::FileIdentity& status) const {
    std::int64_t last = status.changed != 0 ? status.changed : status.modified;
    if (last == 0)
        return false;
    std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::int64_t margin = last % 1'000'000'000 == 0 ? coarseSettleTime : settleTime;
    return now - last > margin;
}

// Reads the whole open file, of the given status, into the image and indexes its headers;
// false, with no image, when the file's length is not the status's or it cannot be read.
// The profile is watched first where the system can, so that the image is known to be
// current for as long as the watch sees no change; elsewhere the image is taken only of a
// file whose modification time would tell a later change.
bool IniFile::Impl::loadImage(const platform::FileIdentity& status) {
    dropImage();
    bool watched = !watch.arm(fileName.c_str(), file);
    // Unwatched, the file's status alone tells a change, a write through a mapping included
    // once the pages written before it are out.
    if (!watched)
        file.writeOutPages();
    if ((!watched && !settled(status)) || status.size < 0 || !file.rewind()) {
        watch.disarm();
        return false;
    }
    std::size_t size = static_cast<std::size_t>(status.size);
    image.text.reset(new char[size + 1]);
    std::size_t got = 0;
    for (;;) {
        // One byte more than expected is asked for, to tell a file that has grown.
        std::ptrdiff_t part = file.read(image.text.get() + got, size + 1 - got);
        if (part < 0) {
            dropImage();
            return false;
        }
        if (part == 0 || got + static_cast<std::size_t>(part) > size) {
            got += static_cast<std::size_t>(part);
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    if (got != size) {
        dropImage();
        return false;
    }
    bool cut = false;
    image.size = translate(image.text.get(), size, cut);
    image.status = status;
    image.valid = true;
    // The headers as a scan from the start meets them.
    rewind(true);
    copyLines = 0;
    while (nextHeader())
        image.headers.push_back(reader.pos - currentLength);
    indexHeaders();
    return true;
}

// Indexes the image's header lines by their names as the matching in force reads them; the
// first line of each name is kept. The key lines are listed again, for the matching in force.
void IniFile::Impl::indexHeaders() {
    image.firstHeader.clear();
    image.keys.clear();
    image.sectionKeys.assign(image.headers.size(), Image::SectionKeys{});
    image.lastValid = false;
    image.exactNames = exact;
    rewind(true);
    for (std::size_t index = 0; index < image.headers.size(); ++index) {
        // Each header line read again as the scan reads it, so that its name is the one
        // the scan's test would see.
        std::size_t start = image.headers[index];
        reader.pos = start;
        reader.offset = static_cast<std::int64_t>(start);
        nextLine();
        const char* p;
        const char* stop;
        currentText(p, stop);
        std::string_view header(p, static_cast<std::size_t>(stop - p));
        std::optional<std::string_view> name;
        if (exact) {
            name = exactSection(header);
        } else if (std::size_t close = header.find(']'); close != std::string_view::npos) {
            name = header.substr(1, close - 1);
        }
        if (name)
            image.firstHeader.emplace(*name, index);
    }
}

void IniFile::Impl::dropImage() {
    if (reader.data == image.text.get() && image.text) {
        reader.data = reader.buffer.get();
        reader.pos = reader.end = reader.copyFrom = reader.passedEnd = 0;
        reader.atEnd = true;
        current = nullptr;
    }
    image.text.reset();
    image.size = 0;
    image.valid = false;
    image.headers.clear();
    image.firstHeader.clear();
    image.keys.clear();
    image.sectionKeys.clear();
    image.lastValid = false;
    watch.disarm();
}

// The index in the image's headers of the first header line of the name, or none when no
// header bears it; the name asked for last is answered without looking it up again.
std::optional<std::size_t> IniFile::Impl::sectionIndex(const char* name) {
    if (image.exactNames != exact)
        indexHeaders();
    if (image.lastValid && std::strcmp(image.lastName.c_str(), name) == 0)
        return image.lastHeader;
    auto found = image.firstHeader.find(std::string_view(name));
    if (found == image.firstHeader.end())
        return std::nullopt;
    image.lastName.assign(name);
    image.lastHeader = found->second;
    image.lastValid = true;
    return found->second;
}

// Makes the first header line of the name current, through the image's index; false when no
// header bears the name.
bool IniFile::Impl::seekSection(const char* name) {
    if (!exact && std::strpbrk(name, "]\n") != nullptr) {
        // A name holding "]" or a line feed is sought by a scan of the image.
        rewind(true);
        return findSection(name) != nullptr;
    }
    std::optional<std::size_t> index = sectionIndex(name);
    if (!index)
        return false;
    std::size_t start = image.headers[*index];
    reader.pos = start;
    reader.offset = static_cast<std::int64_t>(start);
    return nextLine();
}

namespace {

// Up to the first eight bytes of a name, ASCII letters in lower case, the first byte the
// highest: a name's head orders as the name's first eight bytes do.
std::uint64_t headOf(const char* name, std::size_t length) {
    std::size_t count = length < 8 ? length : 8;
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < count; ++i)
        head = (head << 8) | static_cast<unsigned char>(lowerAscii(name[i]));
    return count == 0 ? 0 : count == 8 ? head : head << (8 * (8 - count));
}

// How two names order as the matching compares them (ASCII letters without regard to case,
// byte by byte, a name before any longer one it begins): negative, zero or positive as a
// sorts before, with or after b over their first length bytes, given both have as many.
int compareNoCase(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

// Lists and sorts the key lines of the section whose header is the given one: every line from
// it to the next header that is not a comment, by the name the matching in force tests.
void IniFile::Impl::listKeys(std::size_t header) {
    Image::SectionKeys& listed = image.sectionKeys[header];
    listed.first = static_cast<std::uint32_t>(image.keys.size());
    reader.pos = image.headers[header];
    reader.offset = static_cast<std::int64_t>(reader.pos);
    nextLine();
    std::size_t end = header + 1 < image.headers.size() ? image.headers[header + 1] : image.size;
    while (reader.pos < end && nextLine()) {
        const char* p;
        const char* stop;
        currentText(p, stop);
        if (p < stop && (*p == ';' || *p == '#'))
            continue;
        const char* name = p;
        const char* nameEnd;
        if (exact) {
            std::string_view text(p, static_cast<std::size_t>(stop - p));
            std::string_view key = trimmed(text.substr(0, text.find('=')));
            name = key.empty() ? p : key.data();
            nameEnd = name + key.size();
        } else {
            nameEnd = p;
            while (nameEnd < stop && *nameEnd != '=' && !isSpace(*nameEnd))
                ++nameEnd;
            if (nameEnd == p)
                continue; // no key without blanks or "=" begins it
        }
        std::size_t size = static_cast<std::size_t>(nameEnd - name);
        image.keys.push_back({static_cast<std::size_t>(current - image.text.get()),
                              headOf(name, size), static_cast<std::uint16_t>(name - current),
                              static_cast<std::uint16_t>(size),
                              static_cast<std::uint16_t>(currentLength), currentHasCr, currentCut});
    }
    listed.last = static_cast<std::uint32_t>(image.keys.size());
    const char* text = image.text.get();
    std::sort(image.keys.begin() + listed.first, image.keys.begin() + listed.last,
              [text](const Image::KeyLine& a, const Image::KeyLine& b) {
                  if (a.head != b.head)
                      return a.head < b.head;
                  // Equal heads: the first eight bytes of both are the same.
                  std::size_t common = std::min(a.nameSize, b.nameSize);
                  int order = common > 8 ? compareNoCase(text + a.line + a.nameAt + 8,
                                                         text + b.line + b.nameAt + 8, common - 8)
                                         : 0;
                  if (order != 0)
                      return order < 0;
                  if (a.nameSize != b.nameSize)
                      return a.nameSize < b.nameSize;
                  return a.line < b.line;
              });
    listed.listed = true;
}

// Whether a key can be sought through the sorted key lines, and its length: any key when
// matching exactly; by prefix, one that is not empty and holds neither blanks nor "=", whose
// matching lines are then those whose names begin with it.
bool IniFile::Impl::indexedKey(const char* key, std::size_t& length) const {
    const char* p = key;
    if (exact) {
        p += std::strlen(key);
    } else {
        for (; *p != '\0'; ++p)
            if (*p == '=' || isSpace(*p))
                return false;
    }
    length = static_cast<std::size_t>(p - key);
    return exact || length > 0;
}

// Makes current the line of the section under the given header that a scan of it for the key
// stops at, through the section's sorted key lines; false when the scan would find none. By
// prefix, the lines whose names begin with the key are the ones whose text does (the key
// holds neither blanks nor "="); of those, the one met first.
bool IniFile::Impl::seekKey(std::size_t header, const char* key, std::size_t length) {
    if (!image.sectionKeys[header].listed)
        listKeys(header);
    const Image::SectionKeys& listed = image.sectionKeys[header];
    const char* text = image.text.get();
    std::uint64_t head = headOf(key, length);
    // By prefix, a name that begins with the key has the key's head where the key is short.
    std::uint64_t headMask =
        exact || length >= 8 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> (8 * length));
    const Image::KeyLine* begin = image.keys.data() + listed.first;
    const Image::KeyLine* end = image.keys.data() + listed.last;
    const Image::KeyLine* at =
        std::lower_bound(begin, end, key, [&](const Image::KeyLine& entry, const char*) {
            if (entry.head != head)
                return entry.head < head;
            std::size_t common = std::min<std::size_t>(entry.nameSize, length);
            int order = common > 8 ? compareNoCase(text + entry.line + entry.nameAt + 8, key + 8,
                                                   common - 8)
                                   : 0;
            return order != 0 ? order < 0 : entry.nameSize < length;
        });
    const Image::KeyLine* found = nullptr;
    for (; at != end; ++at) {
        if ((at->head & headMask) != head ||
            (exact ? at->nameSize != length : at->nameSize < length) ||
            (length > 8 &&
             compareNoCase(text + at->line + at->nameAt + 8, key + 8, length - 8) != 0))
            break;
        if (found == nullptr || at->line < found->line)
            found = at;
        if (exact)
            break; // the first of equal names is the first met
    }
    if (found == nullptr)
        return false;
    // The line as the scan reads it.
    current = text + found->line;
    currentLength = found->length;
    currentHasCr = found->hasCr;
    currentCut = found->cut;
    currentHasMark = false;
    reader.pos = found->line + found->length;
    reader.offset = static_cast<std::int64_t>(reader.pos);
    return true;
}

// Moves the unread text to the buffer's start and appends the next block of the file, cut at
// a Ctrl-Z. A carriage return that ends a line stays (the scans treat CR LF as one line end,
// which spares moving the text of every line); every other one is dropped here. A CR that ends
// a block is held back and read with the next block, so that a CR LF split between two blocks
// stays one. False when the file gave nothing more.
bool IniFile::Impl::refill() {
    char* buffer = reader.data;
    std::size_t unread = reader.end - reader.pos;
    if (reader.atEnd)
        return false;
    if (copying()) {
        dropUnpassed();
        flushPassed();
    }
    if (reader.pos > 0) {
        std::memmove(buffer, buffer + reader.pos, unread);
        reader.pos = 0;
        reader.end = unread;
    }
    reader.copyFrom = reader.passedEnd = reader.pos;
    // The scans leave at most a piece of a line unread, so the buffer holds it, the held CR
    // and a whole block.
    char* chunk = buffer + reader.end;
    std::size_t held = reader.heldCr ? 1 : 0;
    if (held != 0)
        chunk[0] = '\r';
    std::ptrdiff_t got = file.read(chunk + held, copying() ? copyBlock : readBlock);
    if (got <= 0) {
        // A CR that ends the file stands before no line feed: it goes.
        reader.heldCr = false;
        reader.atEnd = true;
        reader.failed = got < 0;
        return false;
    }
    std::size_t size = held + static_cast<std::size_t>(got);
    reader.heldCr = chunk[size - 1] == '\r';
    if (reader.heldCr)
        --size;
    bool cut = false;
    std::size_t kept = translate(chunk, size, cut);
    if (kept > 0) {
        if (reader.textSize == 0)
            reader.startsWithMark =
                kept >= markLength && std::memcmp(chunk, byteOrderMark, markLength) == 0;
        reader.textSize += static_cast<std::int64_t>(kept);
        reader.lastByte = chunk[kept - 1];
    }
    reader.end += kept;
    if (cut)
        reader.atEnd = true;
    return true;
}

// Makes the next line, or piece of a long line, current; false at the end of the data. A CR
// LF counts as the one line feed it stands for toward the length of a piece.
bool IniFile::Impl::nextLine() {
    std::size_t length;
    bool withCr = false;
    bool cut = false;
    for (;;) {
        const char* start = reader.data + reader.pos;
        std::size_t unread = reader.end - reader.pos;
        std::size_t limit = unread < pieceLength + 1 ? unread : pieceLength + 1;
        if (const void* lf = std::memchr(start, '\n', limit)) {
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            withCr = at > 0 && start[at - 1] == '\r';
            if (at + (withCr ? 0 : 1) <= pieceLength) {
                length = at + 1;
            } else {
                length = pieceLength;
                cut = at - (withCr ? 1 : 0) > pieceLength;
                withCr = false;
            }
            break;
        }
        if (unread > pieceLength) {
            length = pieceLength;
            // A CR kept in the buffer always has its line feed behind it.
            cut = start[pieceLength] != '\r';
            break;
        }
        if (reader.atEnd) {
            if (unread == 0) {
                current = nullptr;
                return false;
            }
            length = unread;
            break;
        }
        refill();
    }
    current = reader.data + reader.pos;
    currentLength = length;
    currentHasCr = withCr;
    currentCut = cut;
    currentHasMark = reader.offset == 0 && length >= markLength &&
                     std::memcmp(current, byteOrderMark, markLength) == 0;
    reader.pos += length;
    reader.offset += static_cast<std::int64_t>(length);
    return true;
}

// Puts the current line into line as the file's text: without the CR of its line end.
void IniFile::Impl::holdCurrent() {
    std::size_t length = currentLength;
    std::memcpy(line, current, length);
    if (currentHasCr) {
        line[length - 2] = '\n';
        --length;
    }
    line[length] = '\0';
    lineLength = length;
    lineCut = currentCut;
}

// Copies the current line unchanged to the temporary file while a write copies.
void IniFile::Impl::passOver() {
    if (!copying())
        return;
    // Lines read before this one and not passed over stay out of the copy.
    std::size_t start = reader.pos - currentLength;
    if (reader.passedEnd != start) {
        flushPassed();
        reader.copyFrom = start;
    }
    reader.passedEnd = reader.pos;
    if (currentHasMark && currentLength == markLength) {
        // A mark alone leaves the copy at the start of a line.
        flushPassed();
        writer.atLineStart = true;
    }
}

// Leaves out of the copy the lines read since the last one passed over (such as the key's
// line that the write replaces): the copy goes on from the reader's position.
void IniFile::Impl::dropUnpassed() {
    if (reader.passedEnd == reader.pos)
        return;
    flushPassed();
    reader.copyFrom = reader.passedEnd = reader.pos;
}

// Hands the lines passed over to the copy.
void IniFile::Impl::flushPassed() {
    if (reader.copyFrom < reader.passedEnd)
        emitLine(reader.data + reader.copyFrom, reader.passedEnd - reader.copyFrom);
    reader.copyFrom = reader.passedEnd;
}

void IniFile::Impl::emit(const char* data, std::size_t size) {
    writer.written += static_cast<std::int64_t>(size);
    if (size >= writeBlock / 2) {
        // A large run goes to the file as it stands, after what the buffer holds; a line end
        // that ends it stays behind in the buffer when the last one is to be held.
        std::size_t keep = 0;
        if (writer.holdLineEnd && data[size - 1] == '\n')
            keep = size >= 2 && data[size - 2] == '\r' ? 2 : 1;
        if (flushWriter() && !store(data, size - keep))
            writer.failed = true;
        std::memcpy(writer.buffer.get(), data + size - keep, keep);
        writer.used = keep;
        return;
    }
    while (size > 0) {
        if (writer.used == writeBlock && !flushWriter())
            return;
        std::size_t room = writeBlock - writer.used;
        std::size_t part = size < room ? size : room;
        std::memcpy(writer.buffer.get() + writer.used, data, part);
        writer.used += part;
        data += part;
        size -= part;
    }
}

// Writes text with each line feed as CR LF; a CR LF of the scanned text stays as it is.
void IniFile::Impl::emitLine(const char* data, std::size_t size) {
    if (size == 0)
        return;
    const char* stop = data + size;
    if (writer.holdLineEnd) {
        // The file's own line ends are kept.
        emit(data, size);
        writer.atLineStart = stop[-1] == '\n';
        return;
    }
    for (;;) {
        std::size_t rest = static_cast<std::size_t>(stop - data);
        std::size_t run = firstBareLineFeed(data, rest);
        emit(data, run);
        if (run == rest)
            break;
        emit("\r\n", 2);
        writer.converted = true;
        data += run + 1;
    }
    writer.atLineStart = stop[-1] == '\n';
}

// Text of the write's own, after every line passed over so far.
void IniFile::Impl::put(const char* data, std::size_t size) {
    flushPassed();
    emit(data, size);
}

void IniFile::Impl::putLine(const char* data, std::size_t size) {
    flushPassed();
    emitLine(data, size);
}

// A line the write adds begins a line of its own, also after a last line without line end.
void IniFile::Impl::beginOwnLine() {
    flushPassed();
    if (!writer.atLineStart)
        emitLine("\n", 1);
}

bool IniFile::Impl::flushWriter() {
    if (writer.used > 0 && !writer.failed && !store(writer.buffer.get(), writer.used))
        writer.failed = true;
    writer.used = 0;
    return !writer.failed;
}

// Writes to the temporary, starting the write-out to the disk whenever a further step of it is
// written; a run longer than two steps goes in steps, so that the disk has its start while the
// rest is written.
bool IniFile::Impl::store(const char* data, std::size_t size) {
    platform::File& copy = replacement.file();
    while (size > 0) {
        std::size_t part = size <= 2 * writeOutStep ? size : writeOutStep;
        if (!copy.writeAll(data, part))
            return false;
        writer.stored += static_cast<std::int64_t>(part);
        data += part;
        size -= part;
        if (writer.stored - writer.unsynced >= static_cast<std::int64_t>(writeOutStep)) {
            copy.startSync(writer.unsynced, writer.stored - writer.unsynced);
            writer.unsynced = writer.stored;
        }
    }
    return true;
}

// Copies everything the scans have not read, the current block and the rest of the file.
void IniFile::Impl::copyRest() {
    for (;;) {
        dropUnpassed();
        reader.pos = reader.passedEnd = reader.end;
        flushPassed();
        if (reader.atEnd || writer.failed)
            return;
        refill();
    }
}

// Passes over the unread text up to a line start, copying it while a write copies.
void IniFile::Impl::skipTo(const char* lineStart) {
    std::size_t size = static_cast<std::size_t>(lineStart - (reader.data + reader.pos));
    bool copy = copying();
    if (copy)
        dropUnpassed();
    reader.pos += size;
    reader.offset += static_cast<std::int64_t>(size);
    if (copy)
        reader.passedEnd = reader.pos;
}

// Whether the header whose text runs from its "[" at p to stop is the named section's.
bool IniFile::Impl::headerMatches(const char* p, const char* stop, const char* name,
                                  std::size_t length) const {
    if (exact) {
        auto found = exactSection(std::string_view(p, static_cast<std::size_t>(stop - p)));
        return found && sameNoCase(*found, std::string_view(name, length));
    }
    return static_cast<std::size_t>(stop - p) >= length + 2 && equalNoCase(p + 1, name, length) &&
           p[length + 1] == ']';
}

// Whether the line whose significant text runs from p to stop (no comment) is the key's.
bool IniFile::Impl::keyMatches(const char* p, const char* stop, const char* key,
                               std::size_t length) const {
    if (exact) {
        std::string_view text(p, static_cast<std::size_t>(stop - p));
        return sameNoCase(trimmed(text.substr(0, text.find('='))), std::string_view(key, length));
    }
    return static_cast<std::size_t>(stop - p) >= length && equalNoCase(p, key, length);
}

// The current line's text as the tests see it: past a leading byte order mark and white space,
// to the end of its line end.
void IniFile::Impl::currentText(const char*& text, const char*& stop) const {
    const char* p = current + (currentHasMark ? markLength : 0);
    stop = current + currentLength;
    while (p < stop && isSpace(*p))
        ++p;
    text = p;
}

// Makes the next header line (or piece) current, passing over the lines before it; false at
// the end of the data.
bool IniFile::Impl::nextHeader() {
    for (;;) {
        // Only a line holding "[" can be a header: the lines before the next "[" are passed
        // over in one step, and only that "[" line goes through the line-by-line test (which
        // also finds a header at the start of a long line's later piece). The first line is
        // always tested whole, for its byte order mark.
        if (reader.offset != 0) {
            const char* start = reader.data + reader.pos;
            std::size_t unread = reader.end - reader.pos;
            const void* bracket = std::memchr(start, '[', unread);
            const char* stop =
                bracket != nullptr ? static_cast<const char*>(bracket) : start + unread;
            const char* lineStart = stop;
            while (lineStart > start && lineStart[-1] != '\n')
                --lineStart;
            if (lineStart == start) {
                // All of it one line, with no line end: its whole pieces before the "[" (or
                // before its last byte) are passed over at once, each exactly a piece long.
                std::size_t span = bracket != nullptr ? static_cast<std::size_t>(stop - start)
                                                      : (unread > 0 ? unread - 1 : 0);
                lineStart = start + span / pieceLength * pieceLength;
            }
            if (lineStart > start)
                skipTo(lineStart);
            if (bracket == nullptr && !reader.atEnd && reader.end - reader.pos <= pieceLength) {
                refill();
                continue;
            }
        }
        if (!nextLine())
            return false;
        const char* p;
        const char* stop;
        currentText(p, stop);
        if (p < stop && *p == '[')
            return true;
        passOver();
    }
}

char* IniFile::Impl::findSection(const char* name) {
    if (!file.isOpen())
        return nullptr;
    std::size_t length = std::strlen(name);
    while (nextHeader()) {
        const char* p;
        const char* stop;
        currentText(p, stop);
        if (headerMatches(p, stop, name, length)) {
            holdCurrent();
            return line;
        }
        passOver();
    }
    return nullptr;
}

char* IniFile::Impl::findKey(const char* key) {
    stoppedAtHeader = 0;
    if (!file.isOpen())
        return nullptr;
    std::size_t length = std::strlen(key);
    while (nextLine()) {
        const char* p;
        const char* stop;
        currentText(p, stop);
        bool header = p < stop && *p == '[';
        if ((sectionScoped != 0 && header) ||
            (!(p < stop && (*p == ';' || *p == '#')) && keyMatches(p, stop, key, length))) {
            holdCurrent();
            if (sectionScoped != 0 && header) {
                stoppedAtHeader = 1;
                return nullptr;
            }
            return line;
        }
        passOver();
    }
    return nullptr;
}

const char* IniFile::Impl::readString(const char* section, const char* key,
                                      const char* defaultValue) {
    if (!file.isOpen())
        return defaultValue;
    bool fromImage = false;
    if (watch.armed() && !watch.changed()) {
        // Nothing watched has changed since the image was read: it is the file as it is now.
        fromImage = true;
    } else {
        if (watch.armed())
            dropImage();
        // The file the name refers to now, of the version it has now, is the one read:
        // another process may have replaced it or changed it in place since the last lookup.
        platform::FileIdentity now;
        bool known = !platform::identityOf(fileName.c_str(), now);
        if (known && !now.sameFile(fileIdentity)) {
            closeStream();
            if (!openStream(false))
                return defaultValue;
        }
        if (known) {
            if (image.valid && !image.status.unchanged(now))
                dropImage();
            // The first lookup scans the file, with memory that does not grow with it; a
            // further lookup of another key loads the image, which serves while the file
            // stays the same.
            bool repeated = lookups > 0 && previousScoped == (section != nullptr) &&
                            (section == nullptr || previousSection == section) &&
                            previousKey == key;
            if (image.valid)
                fromImage = true;
            else if (lookups > 0 && !repeated)
                fromImage = loadImage(now);
        }
    }
    ++lookups;
    if (!fromImage) {
        // Only what a lookup without the image asked is kept, to tell a repeated one.
        previousScoped = section != nullptr;
        previousSection.assign(section != nullptr ? section : "");
        previousKey.assign(key);
    }

    copyLines = 0;
    sectionScoped = section != nullptr ? 1 : 0;
    stoppedAtHeader = 0;
    std::size_t keyLength = 0;
    if (fromImage && section != nullptr && indexedKey(key, keyLength) &&
        ((image.lastValid && image.exactNames == exact &&
          std::strcmp(image.lastName.c_str(), section) == 0) ||
         exact || std::strpbrk(section, "]\n") == nullptr)) {
        // A section's key found through the image's indexes, where a scan would stop.
        rewind(true);
        std::optional<std::size_t> header = sectionIndex(section);
        if (!header || !seekKey(*header, key, keyLength))
            return defaultValue;
        holdCurrent();
    } else {
        rewind(fromImage);
        if (section != nullptr &&
            (fromImage ? !seekSection(section) : findSection(section) == nullptr))
            return defaultValue;
        if (findKey(key) == nullptr)
            return defaultValue;
    }
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) {
        line[0] = '\0';
        lineLength = 0;
        return line;
    }
    char* value = support::skipSpaces(equals + 1);
    // The value's every byte, which a NUL in it does not end: the text returned ends there.
    std::size_t length = static_cast<std::size_t>(line + lineLength - value);
    if (length > 0 && value[length - 1] == '\n')
        value[--length] = '\0';
    std::memmove(line, value, length + 1);
    lineLength = length;
    return line;
}

int IniFile::Impl::readBool(const char* section, const char* key, int defaultValue) {
    const char* value = readString(section, key, nullptr);
    if (value == nullptr)
        return defaultValue;
    switch (lowerAscii(value[0])) {
    case '\0':
    case '1':
    case 't':
    case 'y':
        return 1;
    case '0':
    case 'f':
    case 'n':
        return 0;
    default:
        return defaultValue;
    }
}

std::int32_t IniFile::Impl::readLong(const char* section, const char* key,
                                     std::int32_t defaultValue) {
    const char* value = readString(section, key, nullptr);
    if (value == nullptr)
        return defaultValue;
    const char* p = support::skipSpaces(value);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    // The magnitude stops growing at the bound of its sign: beyond it the result is clamped.
    const std::uint64_t bound = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<unsigned>(*p - '0');
        else if (lowerAscii(*p) >= 'a' && lowerAscii(*p) <= 'f')
            digit = static_cast<unsigned>(lowerAscii(*p) - 'a' + 10);
        else
            break;
        if (digit >= base)
            break;
        magnitude = magnitude * base + digit;
        if (magnitude > bound)
            magnitude = bound;
    }
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}

std::int16_t IniFile::Impl::readInt(const char* section, const char* key,
                                    std::int16_t defaultValue) {
    // The low 16 bits of the long result, in two's complement.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<std::uint32_t>(readLong(section, key, defaultValue))));
}

int IniFile::Impl::writeString(const char* section, const char* key, const char* value) {
    if (!file.isOpen() || readOnlyAccess || readingOnly)
        return 0;
    error = {};
    return replaceProfile([&] {
        rewrite(section, key, value);
        return true;
    });
}

// Puts a new profile in place: under the writers' lock, copyWithEdit copies the profile with
// its change into a fresh temporary, which then takes the profile's place in one durable
// step; 1 once it has (lastError then holding a warning when that step may not survive a
// crash). When copyWithEdit finds that nothing changes (it returns false), the profile is left
// as it is, not rewritten, and the result is 1. Any failure before leaves the profile as it
// was, still open, and gives 0.
int IniFile::Impl::replaceProfile(const std::function<bool()>& copyWithEdit) {
    // Writers of the profile take turns; the one that waited reads the profile the one before
    // it left in place.
    platform::WriterLock lock;
    if (note(lock.acquire(fileName.c_str(), writerWait)))
        return 0;
    platform::FileIdentity now;
    if (note(platform::identityOf(fileName.c_str(), now)))
        return 0;
    if (!now.sameFile(fileIdentity)) {
        closeStream();
        if (!openStream(false) || readOnlyAccess)
            return 0;
    }
    if (note(replacement.begin(fileName.c_str())))
        return 0;
    startCopy();

    if (!copyWithEdit() && !reader.failed) {
        replacement.abandon();
        rewind();
        return 1;
    }

    // (A copy begun again that could not start has its reason noted already.)
    if (!replacement.active())
        return 0;
    flushPassed();
    bool copied = flushWriter() && !reader.failed;
    if (!copied) {
        note(writer.failed ? replacement.file().lastError() : file.lastError());
        replacement.abandon();
        rewind();
        return 0;
    }
    platform::Error committed = replacement.commit();
    note(committed);
    if (!replacement.replaced()) {
        rewind();
        return 0;
    }
    platform::Error warning = error;
    closeStream();
    openStream(false);
    error = warning;
    return 1;
}

// Readies the writer for a copy into the temporary just begun.
void IniFile::Impl::startCopy() {
    if (!writer.buffer)
        writer.buffer.reset(new char[writeBlock]);
    writer.used = 0;
    writer.atLineStart = true;
    writer.failed = false;
    writer.written = 0;
    writer.stored = writer.unsynced = 0;
    writer.converted = false;
    writer.holdLineEnd = false;
}

// Copies the profile into the temporary with the one key line changed: the section's header
// added when missing, the key's first line in scope replaced or, for a null value, dropped.
void IniFile::Impl::rewrite(const char* section, const char* key, const char* value) {
    rewind();
    copyLines = 1;
    sectionScoped = section != nullptr ? 1 : 0;

    if (section != nullptr) {
        if (findSection(section) != nullptr) {
            passOver();
        } else {
            beginOwnLine();
            put("[", 1);
            put(section, std::strlen(section));
            putLine("]\n", 2);
        }
    }
    bool found = findKey(key) != nullptr;
    if (found && currentHasMark) {
        // The mark that began the file stays in front, whatever happens to its first line.
        put(byteOrderMark, markLength);
        writer.atLineStart = true;
    }
    if (value != nullptr) {
        beginOwnLine();
        put(key, std::strlen(key));
        if (*value != '\0') {
            put(" = ", 3);
            put(value, std::strlen(value));
        }
        putLine("\n", 1);
    }
    if (!found && stoppedAtHeader != 0)
        passOver();
    copyRest();
}

int IniFile::Impl::writeBool(const char* section, const char* key, int flag) {
    return writeString(section, key, flag != 0 ? "True" : "False");
}

int IniFile::Impl::writeLong(const char* section, const char* key, std::int32_t value) {
    char number[20];
    std::snprintf(number, sizeof number, "%" PRId32, value);
    return writeString(section, key, number);
}

int IniFile::Impl::writeInt(const char* section, const char* key, std::int16_t value) {
    return writeLong(section, key, value);
}

namespace {

enum class LineEnd : unsigned char { none, lf, crlf };

const char* endText(LineEnd end) {
    return end == LineEnd::crlf ? "\r\n" : end == LineEnd::lf ? "\n" : "";
}

// The keys one enumeration scope has shown, told apart by the exact rule. Each is known by its
// length and its first eight bytes as written, which are the whole key when it is no longer,
// with the rest of a longer one kept beside: a short list searched one by one while the scope
// is small, past a filter of what it holds, and a hash table beyond. The bytes are put in lower
// case only to compare or hash them, so that a key the filter has not seen costs no more.
class SeenKeys {
public:
    // Notes the key; false when the scope already had it.
    [[gnu::always_inline]] bool add(std::string_view key) {
        std::uint64_t head = headOf(key);
        if (count >= smallScope)
            return addHashed(key, head);
        // Keys equal but for the case of their letters differ only in the bits 0x20.
        std::uint64_t folded = head | 0x2020202020202020u;
        std::uint64_t bit = std::uint64_t{1}
                            << (((folded ^ key.size()) * 0x9E3779B97F4A7C15u) >> 58);
        if ((filter & bit) != 0) {
            std::uint64_t lower = lowerOf(head);
            for (std::size_t i = 0; i < count; ++i)
                if (lowerOf(entries[i].head) == lower && matches(entries[i], key))
                    return false;
        }
        filter |= bit;
        note(key, head);
        return true;
    }
    void clear() {
        rest.clear();
        count = 0;
        tags.clear();
        filter = 0;
    }
    // Makes room for about this many keys at once.
    void reserve(std::size_t keys) {
        if (capacity < keys)
            resize(keys);
        rest.reserve(keys * headLength);
        expected = keys;
    }

private:
    // A key's head and, in one number, its length (below 2^16, as every line piece's) and
    // the offset of the bytes past its head in rest.
    struct Entry {
        std::uint64_t head; // the first bytes, as written
        std::uint64_t lengthAndRest;
        std::size_t length() const { return lengthAndRest & 0xFFFF; }
        std::size_t restOffset() const { return lengthAndRest >> 16; }
    };
    static_assert(pieceLength < 0x10000);
    static constexpr std::size_t smallScope = 16; // compared one by one up to this many
    static constexpr std::size_t headLength = 8;

    [[gnu::always_inline]] void note(std::string_view key, std::uint64_t head) {
        if (count == capacity)
            resize(count < smallScope ? smallScope : 2 * count);
        entries[count++] = {head, key.size() | std::uint64_t{rest.size()} << 16};
        if (key.size() > headLength)
            rest.append(restOf(key));
    }
    // add beyond the small scope, through the hash table.
    bool addHashed(std::string_view key, std::uint64_t head) {
        if (tags.empty() || count * 4 >= tags.size() * 3)
            grow();
        std::uint64_t lower = lowerOf(head);
        std::uint64_t hash = hashOf(lower, key.size(), restOf(key));
        std::size_t mask = tags.size() - 1;
        std::uint8_t tag = tagOf(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            if (tags[at] == 0) {
                tags[at] = tag;
                slots[at] = static_cast<std::uint32_t>(count);
                break;
            }
            if (tags[at] == tag && lowerOf(entries[slots[at]].head) == lower &&
                matches(entries[slots[at]], key))
                return false;
        }
        note(key, head);
        return true;
    }
    void resize(std::size_t size) {
        std::unique_ptr<Entry[]> more(new Entry[size]);
        std::copy(entries.get(), entries.get() + count, more.get());
        entries = std::move(more);
        capacity = size;
    }
    static std::string_view restOf(std::string_view key) {
        return key.size() > headLength ? key.substr(headLength) : std::string_view();
    }
    // The key's first eight bytes (all of a shorter key, the rest zero), as written, as one
    // number.
    [[gnu::always_inline]] static std::uint64_t headOf(std::string_view key) {
        const char* p = key.data();
        std::size_t n = key.size();
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (n >= 8) {
                std::memcpy(&word, p, 8);
            } else if (n >= 4) {
                // Two overlapping loads of four bytes cover the key.
                std::uint32_t low, high;
                std::memcpy(&low, p, 4);
                std::memcpy(&high, p + n - 4, 4);
                word = low | (std::uint64_t{high} << (8 * (n - 4)));
            } else if (n > 0) {
                auto byte = [&](std::size_t i) {
                    return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
                };
                word = byte(0) | byte(n / 2) | byte(n - 1);
            }
        } else {
            for (std::size_t i = 0; i < n && i < 8; ++i)
                word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        }
        return word;
    }
    // The bytes of a head with each letter in lower case.
    [[gnu::always_inline]] static std::uint64_t lowerOf(std::uint64_t word) {
        // Each byte from "A" to "Z" gains 0x20: its high bit is set in upper when the byte
        // is at least "A", is below "[" and is ASCII.
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highBits = 0x8080808080808080u;
        std::uint64_t low7 = word & ~highBits;
        std::uint64_t upper =
            (low7 + (0x80 - 'A') * ones) & ~(low7 + (0x80 - 'Z' - 1) * ones) & ~word & highBits;
        return word | (upper >> 2);
    }
    // A byte of the hash, never 0 (which marks an empty place), told apart before entries is
    // read.
    static std::uint8_t tagOf(std::uint64_t hash) {
        return static_cast<std::uint8_t>((hash >> 56) | 1u);
    }
    static std::uint64_t hashOf(std::uint64_t head, std::size_t length, std::string_view rest) {
        std::uint64_t hash = (head ^ length) * 0x9E3779B97F4A7C15u;
        for (char c : rest)
            hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211u;
        // Mixed, so that names differing in their last characters spread over the table.
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdu;
        hash ^= hash >> 33;
        return hash;
    }
    // Whether the entry, of the same head as the key in lower case, is the key.
    bool matches(const Entry& entry, std::string_view key) const {
        return entry.length() == key.size() &&
               (key.size() <= headLength ||
                equalNoCase(rest.data() + entry.restOffset(), key.data() + headLength,
                            key.size() - headLength));
    }
    // Makes the table twice as large, or builds the first one over the scope's keys so far.
    void grow() {
        std::size_t size = 64;
        if (!tags.empty()) {
            size = tags.size() * 2;
        } else {
            while (size * 3 <= 4 * expected || size * 3 <= 4 * count)
                size *= 2;
        }
        tags.assign(size, 0);
        slots.resize(size);
        for (std::size_t i = 0; i < count; ++i) {
            const Entry& entry = entries[i];
            std::string_view restText =
                entry.length() > headLength
                    ? std::string_view(rest).substr(entry.restOffset(), entry.length() - headLength)
                    : std::string_view();
            std::uint64_t hash = hashOf(lowerOf(entry.head), entry.length(), restText);
            for (std::size_t at = hash & (size - 1);; at = (at + 1) & (size - 1))
                if (tags[at] == 0) {
                    tags[at] = tagOf(hash);
                    slots[at] = static_cast<std::uint32_t>(i);
                    break;
                }
        }
    }

    std::string rest; // the bytes of the longer keys past their heads, one after another
    // Room for capacity entries, left untouched until used; the first count hold the keys.
    std::unique_ptr<Entry[]> entries;
    std::size_t capacity = 0;
    std::size_t count = 0;
    // Open addressing over entries once beyond smallScope: a tag byte of each place (0 when
    // free), kept apart so that a probe reads little, and the entry the place holds.
    std::vector<std::uint8_t> tags;
    std::vector<std::uint32_t> slots;
    std::size_t expected = 0;
    std::uint64_t filter = 0; // a bit for each head and length noted while the scope is small
};

// The lines (pieces) a text gives a reader: cut at a Ctrl-Z, carriage returns gone, split at
// line feeds into pieces of at most pieceLength characters with the line feed counted; each
// with whether it ends its line. Only for the short texts a round-trip check reads.
std::vector<std::pair<std::string, bool>> piecesOf(std::string_view text) {
    std::string plain;
    for (char c : text.substr(0, text.find(ctrlZ)))
        if (c != '\r')
            plain += c;
    std::vector<std::pair<std::string, bool>> pieces;
    std::size_t at = 0;
    while (at < plain.size()) {
        std::size_t lf = plain.find('\n', at);
        std::size_t lineLength = (lf == std::string::npos ? plain.size() : lf) - at;
        bool ends = lf != std::string::npos;
        if (lineLength + (ends ? 1 : 0) <= pieceLength) {
            pieces.emplace_back(plain.substr(at, lineLength), ends);
            at += lineLength + (ends ? 1 : 0);
        } else {
            pieces.emplace_back(plain.substr(at, pieceLength), false);
            at += pieceLength;
        }
    }
    return pieces;
}

// A text as a message can quote it: bytes that are not printable ASCII as \xNN.
std::string quoted(std::string_view text) {
    std::string result = "'";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            result += escape;
        } else {
            result += c;
        }
    }
    return result + "'";
}

std::string keyLineText(std::string_view key, std::string_view value) {
    std::string text(key);
    if (!value.empty()) {
        text += " = ";
        text += value;
    }
    return text;
}

// Whether text holds a byte that the reader takes for a line end or the end of the data.
// Eight bytes at a time are passed over while none of them is a control character.
bool holdsBreak(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (((word - ' ' * ones) & ~word & highBits) != 0)
            break;
    }
    constexpr std::uint32_t breaks = 1u << '\n' | 1u << '\r' | 1u << ctrlZ;
    for (; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 32 && (breaks >> byte & 1u) != 0)
            return true;
    }
    return false;
}

// The line of the given parts, with a line feed after it, as the reader gives it back when it
// is the one piece it reads: the line itself, put together in room, when its parts hold no
// byte that breaks it and it fits one piece; none when it must go the whole way through
// piecesOf.
std::optional<std::string_view> plainLine(std::span<char, pieceLength> room,
                                          std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) {
        if (size + part.size() + 1 > pieceLength || holdsBreak(part))
            return std::nullopt;
        std::memcpy(room.data() + size, part.data(), part.size());
        size += part.size();
    }
    return std::string_view(room.data(), size);
}

// What a header of the section would lose on its way through the file and back: empty when
// nothing.
std::string sectionLoss(std::string_view section) {
    std::array<char, pieceLength> room;
    std::string readBack;
    std::optional<std::string_view> read = plainLine(room, {"[", section, "]"});
    if (!read) {
        auto pieces = piecesOf("[" + std::string(section) + "]\n");
        if (pieces.size() != 1 || !pieces[0].second) {
            if (section.find_first_of("\r\n\x1a") != std::string_view::npos)
                return "a line end or Ctrl-Z in section " + quoted(section);
            return "a section name longer than " + std::to_string(pieceLength - 3) + " characters";
        }
        readBack = std::move(pieces[0].first);
        read = readBack;
    }
    std::string_view text = significant(*read, false);
    auto name = text.empty() || text[0] != '[' ? std::nullopt : exactSection(text);
    if (!name)
        return "section " + quoted(section) + ", which would not read back as a header";
    if (*name != section)
        return "section " + quoted(section) + ", which would read back as " + quoted(*name);
    return std::string();
}

// What a key line of the key and value would lose, read back by either matching rule, also
// as the file's first line: empty when nothing.
std::string keyLineLoss(std::string_view key, std::string_view value) {
    if (key.empty())
        return "an empty key";
    std::array<char, pieceLength> room;
    std::string readBack;
    std::optional<std::string_view> read =
        value.empty() ? plainLine(room, {key}) : plainLine(room, {key, " = ", value});
    if (!read) {
        std::string line = keyLineText(key, value);
        auto pieces = piecesOf(line + "\n");
        if (pieces.size() != 1 || !pieces[0].second) {
            if (line.find_first_of("\r\n\x1a") != std::string::npos)
                return "a line end or Ctrl-Z in key " + quoted(key) + " or its value";
            return "a key and value longer than " + std::to_string(pieceLength - 4) + " characters";
        }
        readBack = std::move(pieces[0].first);
        read = readBack;
    }
    bool mark = read->substr(0, markLength) == std::string_view(byteOrderMark, markLength);
    std::string_view text = significant(*read, mark);
    auto readKey = exactKey(text);
    if (!readKey)
        return "key " + quoted(key) + ", which would not read back as a key";
    if (*readKey != key)
        return "key " + quoted(key) + ", which would read back as " + quoted(*readKey);
    // A lookup by prefix finds the line only when it begins with the key itself.
    if (text.size() != read->size())
        return "key " + quoted(key) + ", which a lookup by prefix would not find";
    std::string_view readValue = valueOf(text);
    if (readValue != value)
        return "value " + quoted(value) + ", which would read back as " + quoted(readValue);
    return std::string();
}

// The profile as a batch of edits changes it: its text as read in blocks (a header with the
// lines up to the next header; the first block, without header, holds the lines above every
// header), each edit replacing, dropping or adding lines of a block, and the text that
// results. The lines an edit adds to a block go at its end; a new section is a new block at
// the end of the file. Only a block an edit looks into is split into its lines (pieces, as
// the reader gives them); the others go out as the text they were read as. Only what the
// edits look up is indexed: a block's keys once an edit looks for a key in it, the whole
// file's once an edit looks without a section, and the sections once edits have asked for
// several.
class EditedProfile {
public:
    // Takes the text as the reader delivers it, a byte order mark that begins it included,
    // and finds its headers exactly as the reader's scans do.
    EditedProfile(bool exactMatching, std::unique_ptr<char[]> text, std::size_t size)
        : exact(exactMatching), read(std::move(text)), readSize(size) {
        findHeaders();
    }

    // The text of the file as read, kept to tell whether the edits changed it.
    std::string_view readText() const { return std::string_view(read.get(), readSize); }

    void apply(const IniFile::Edits::Edit& edit) {
        const char* section = edit.section ? edit.section->c_str() : nullptr;
        switch (edit.kind) {
        case IniFile::Edits::Kind::set:
            set(section, edit.key, edit.value);
            break;
        case IniFile::Edits::Kind::remove:
            remove(section, edit.key);
            break;
        case IniFile::Edits::Kind::removeSection:
            removeSection(*edit.section);
            break;
        }
    }

    // Hands the text after the edits to sink(data, size) in order: with every line end CR LF
    // (and a line end after each line added, as writeString gives it), or each kept line with
    // its own and each added one with the convention's, the text ending with a line end
    // exactly when the file did. Lines that go out as they were read, one after another in
    // the text read, go in one piece of that text; the byte order mark and the line end of
    // each line as read are handed on from the text read too, so that sink can tell every
    // byte of the file that goes out as it was.
    template <class Sink> void render(bool allCrLf, LineEnd convention, Sink&& sink) const {
        if (mark)
            sink(read.get(), markLength);
        // A line end waits until more text follows, so that the last one can be left out.
        const char* pendingEnd = "";
        std::size_t pendingLength = 0;
        auto setPending = [&](LineEnd which) {
            pendingEnd = endText(which);
            pendingLength = which == LineEnd::crlf ? 2 : which == LineEnd::lf ? 1 : 0;
        };
        // Text as read, up to the line end of its last line (which is pendingEnd), not yet
        // handed on.
        const char* runStart = nullptr;
        const char* runStop = nullptr;
        auto closeRun = [&] {
            if (runStart != nullptr && runStop != runStart)
                sink(runStart, static_cast<std::size_t>(runStop - runStart));
            runStart = nullptr;
        };
        auto text = [&](const char* data, std::size_t size) {
            closeRun();
            if (pendingLength != 0)
                sink(pendingEnd, pendingLength);
            setPending(LineEnd::none);
            if (size > 0)
                sink(data, size);
        };
        auto end = [&](LineEnd which) {
            if (which == LineEnd::none)
                return;
            text(nullptr, 0);
            setPending(which);
        };
        bool atLineStart = true;
        // Lines as read, from start to stop, their last one's line end being ending: they
        // join the run when they follow its last line end in the text read.
        auto asRead = [&](const char* start, const char* stop, LineEnd ending) {
            if (runStart == nullptr || start != runStop + pendingLength) {
                text(nullptr, 0);
                runStart = start;
            }
            runStop = stop;
            setPending(ending);
            pendingEnd = stop; // the same bytes, where the text read holds them
            atLineStart = ending != LineEnd::none;
        };
        auto put = [&](const Line& line) {
            LineEnd ending = line.end;
            if (!line.removed && !line.added && !(allCrLf && ending == LineEnd::lf)) {
                asRead(line.text, line.text + line.length, ending);
                return;
            }
            closeRun();
            if (line.removed) {
                if (ending != LineEnd::none && !atLineStart) {
                    end(allCrLf ? LineEnd::crlf : ending);
                    atLineStart = true;
                }
                return;
            }
            if (line.added) {
                if (!atLineStart)
                    end(convention);
                if (ending == LineEnd::none)
                    ending = convention;
            }
            if (allCrLf && ending != LineEnd::none)
                ending = LineEnd::crlf;
            text(line.text, line.length);
            end(ending);
            atLineStart = ending != LineEnd::none;
        };
        // The text of a block no edit looked into, from start to stop: as read, except that a
        // line feed without CR before it becomes CR LF when every line end is to be CR LF.
        auto block = [&](const char* start, const char* stop) {
            if (allCrLf) {
                for (;;) {
                    auto rest = static_cast<std::size_t>(stop - start);
                    std::size_t bare = firstBareLineFeed(start, rest);
                    if (bare == rest)
                        break;
                    closeRun();
                    text(start, bare);
                    end(LineEnd::crlf);
                    atLineStart = true;
                    start += bare + 1;
                }
            }
            if (start == stop)
                return;
            LineEnd ending = LineEnd::none;
            if (stop[-1] == '\n') {
                ending = stop - start >= 2 && stop[-2] == '\r' ? LineEnd::crlf : LineEnd::lf;
                stop -= ending == LineEnd::crlf ? 2 : 1;
            }
            asRead(start, stop, ending);
        };
        const char* data = read.get();
        for (const Block& b : blocks) {
            if (!b.split) {
                block(data + b.from, data + b.to);
                continue;
            }
            if (b.header != none)
                put(lines[b.header]);
            for (std::uint32_t l = b.first; l < b.end; ++l)
                put(lines[l]);
            for (std::uint32_t l : b.added)
                put(lines[l]);
        }
        closeRun();
        bool hadLines = readSize > (mark ? markLength : 0);
        bool endedLine = hadLines && data[readSize - 1] == '\n';
        if (pendingLength != 0 && (allCrLf || !hadLines || endedLine))
            sink(pendingEnd, pendingLength);
    }

    // The line end of the file's first line that has one.
    LineEnd firstLineEnd() const {
        const char* data = read.get();
        const void* found = std::memchr(data, '\n', readSize);
        if (found == nullptr)
            return LineEnd::none;
        const char* lineFeed = static_cast<const char*>(found);
        return lineFeed > data && lineFeed[-1] == '\r' ? LineEnd::crlf : LineEnd::lf;
    }

private:
    struct Line {
        const char* text; // without its line end, in the text read or in written
        std::uint32_t length;
        std::uint32_t block;
        LineEnd end;
        bool removed;
        bool added; // written by an edit: it begins a line of its own
    };
    static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The lines (or blocks) of one name in file order: the first in place, any more beside it,
    // so that a name met once needs no list of its own.
    class Named {
    public:
        void push_back(std::uint32_t l) {
            if (first == none)
                first = l;
            else
                more.push_back(l);
        }
        // Puts l in its place in the order that before tells.
        template <class Before> void insert(std::uint32_t l, Before&& before) {
            if (first == none) {
                first = l;
            } else if (before(l, first)) {
                more.insert(more.begin(), first);
                first = l;
            } else {
                more.insert(std::upper_bound(more.begin(), more.end(), l, before), l);
            }
        }
        // The first for which wanted holds, or npos.
        template <class Wanted> std::size_t firstWhere(Wanted&& wanted) const {
            if (first != none && wanted(first))
                return first;
            for (std::uint32_t l : more)
                if (wanted(l))
                    return l;
            return npos;
        }

    private:
        std::uint32_t first = none;
        std::vector<std::uint32_t> more;
    };
    // Lines (or blocks) by a name (a key, a section), told apart as the exact rule tells them.
    using Index = std::unordered_map<std::string_view, Named, NameHash, NameEqual>;
    struct Block {
        Block(std::uint32_t headerLine, std::size_t textFrom, std::size_t bodyAt)
            : header(headerLine), from(textFrom), body(bodyAt), to(textFrom) {}
        std::uint32_t header; // its header line, none for the first block
        // Its text as read, from from up to to, and where the piece after its header begins;
        // all of them 0 for a block an edit added.
        std::size_t from;
        std::size_t body;
        std::size_t to;
        bool split = false; // its lines after the header are lines, from first up to end
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        bool removed = false;
        std::vector<std::uint32_t> added; // the lines edits added to it, in order
        std::unique_ptr<Index> keys;      // its key lines, with exact matching, once asked
    };

    // A line or piece of the text read, as the reader's nextLine cuts it.
    struct Piece {
        std::size_t length;     // with its line end
        std::size_t textLength; // without it
        LineEnd end;
    };
    // The line or piece that begins at pos: up to its line feed (a CR before it, which the
    // text holds only there, belonging to its line end) when that comes within a piece's
    // length, the line feed counted, else a piece of pieceLength characters.
    Piece pieceAt(std::size_t pos) const {
        const char* start = read.get() + pos;
        std::size_t unread = readSize - pos;
        std::size_t limit = unread < pieceLength + 1 ? unread : pieceLength + 1;
        if (const void* found = std::memchr(start, '\n', limit)) {
            auto at = static_cast<std::size_t>(static_cast<const char*>(found) - start);
            bool withCr = at > 0 && start[at - 1] == '\r';
            if (at + (withCr ? 0 : 1) <= pieceLength)
                return {at + 1, withCr ? at - 1 : at, withCr ? LineEnd::crlf : LineEnd::lf};
            return {pieceLength, pieceLength, LineEnd::none};
        }
        std::size_t length = unread > pieceLength ? pieceLength : unread;
        return {length, length, LineEnd::none};
    }

    // Where the text of the piece at pos begins: past the byte order mark on the first.
    std::size_t textAt(std::size_t pos) const { return pos == 0 && mark ? markLength : pos; }

    // Finds every header of the text read, as a scan does: only a piece holding "[" can be
    // one, and only when nothing but white space stands before its first "[".
    void findHeaders() {
        const char* data = read.get();
        mark = readSize >= markLength && std::memcmp(data, byteOrderMark, markLength) == 0;
        blocks.emplace_back(none, textAt(0), 0);
        std::size_t pos = 0; // where a piece begins
        while (pos < readSize) {
            const void* found = std::memchr(data + pos, '[', readSize - pos);
            if (found == nullptr)
                break;
            auto bracket = static_cast<std::size_t>(static_cast<const char*>(found) - data);
            std::size_t lineStart = bracket;
            while (lineStart > pos && data[lineStart - 1] != '\n')
                --lineStart;
            // The pieces of a line from its start are each a piece long, but for its last.
            std::size_t piece = lineStart + (bracket - lineStart) / pieceLength * pieceLength;
            std::size_t at = textAt(piece);
            while (at < bracket && isSpace(data[at]))
                ++at;
            Piece header = pieceAt(piece);
            if (at == bracket) {
                std::size_t from = textAt(piece);
                blocks.back().to = from;
                auto index = static_cast<std::uint32_t>(lines.size());
                lines.push_back(Line{
                    data + from, static_cast<std::uint32_t>(header.textLength - (from - piece)),
                    static_cast<std::uint32_t>(blocks.size()), header.end, false, false});
                blocks.emplace_back(index, from, piece + header.length);
            }
            pos = piece + header.length;
        }
        blocks.back().to = readSize;
    }

    // Splits the block's text after its header into its lines and pieces, once.
    void split(std::size_t b) {
        Block& block = blocks[b];
        if (block.split)
            return;
        block.split = true;
        block.first = static_cast<std::uint32_t>(lines.size());
        const char* data = read.get();
        // (The mark is not the block's when the first header is the piece it begins.)
        for (std::size_t pos = block.body; textAt(pos) < block.to;) {
            Piece piece = pieceAt(pos);
            std::size_t from = textAt(pos);
            std::size_t length = piece.textLength - (from - pos);
            pos += piece.length;
            if (length == 0 && piece.end == LineEnd::none)
                continue; // the mark alone
            lines.push_back(Line{data + from, static_cast<std::uint32_t>(length),
                                 static_cast<std::uint32_t>(b), piece.end, false, false});
        }
        block.end = static_cast<std::uint32_t>(lines.size());
    }

    std::string_view textOf(const Line& line) const {
        return std::string_view(line.text, line.length);
    }
    std::string_view textOf(std::size_t index) const { return textOf(lines[index]); }

    // Whether line a comes before line b in the result: the lines a block added follow its
    // lines as read, all of them after every line as read.
    bool before(std::uint32_t a, std::uint32_t b) const {
        std::uint32_t x = lines[a].block;
        std::uint32_t y = lines[b].block;
        return x != y ? x < y : a < b;
    }

    // The exact key of a key line, or none.
    std::optional<std::string_view> keyOf(std::uint32_t index) const {
        auto key = exactKey(significant(textOf(index), false));
        if (!key || key->empty())
            return std::nullopt;
        return key;
    }

    bool isKeyLine(std::uint32_t index, std::string_view key) const {
        std::string_view text = significant(textOf(index), false);
        if (!text.empty() && (text[0] == ';' || text[0] == '#'))
            return false;
        if (exact) {
            auto found = exactKey(text);
            return found && sameNoCase(*found, key);
        }
        return text.size() >= key.size() && equalNoCase(text.data(), key.data(), key.size());
    }

    // The exact name of a block's header, or none.
    std::optional<std::string_view> nameOf(const Block& block) const {
        return exactSection(significant(textOf(block.header), false));
    }

    bool headerIs(const Block& block, std::string_view section) const {
        if (block.removed || block.header == none)
            return false;
        if (exact) {
            auto name = nameOf(block);
            return name && sameNoCase(*name, section);
        }
        std::string_view text = significant(textOf(block.header), false);
        return text.size() >= section.size() + 2 &&
               equalNoCase(text.data() + 1, section.data(), section.size()) &&
               text[section.size() + 1] == ']';
    }

    // Opens a block of no text read under the header line an edit added, at the end.
    void newBlock(std::uint32_t header) {
        blocks.emplace_back(header, 0, 0);
        blocks.back().split = true;
        lastFound.reset();
        if (sectionsIndexed)
            if (auto name = nameOf(blocks.back()))
                sections[*name].push_back(static_cast<std::uint32_t>(blocks.size() - 1));
    }

    // The first block of the section that is left (the empty name: the lines above every
    // header), or npos. The last answer is kept, for the edits of one section one after
    // another; with exact matching, after a few sections the sections are indexed by name.
    std::size_t findBlock(std::string_view section) {
        if (section.empty())
            return 0;
        if (lastFound && (lastName == section || sameNoCase(lastName, section)))
            return *lastFound;
        std::size_t found = npos;
        if (exact && !sectionsIndexed && ++blockSearches > sectionsScanned) {
            for (std::size_t b = 1; b < blocks.size(); ++b)
                if (auto name = nameOf(blocks[b]))
                    sections[*name].push_back(static_cast<std::uint32_t>(b));
            sectionsIndexed = true;
        }
        if (sectionsIndexed) {
            auto named = sections.find(section);
            if (named != sections.end())
                found =
                    named->second.firstWhere([&](std::uint32_t b) { return !blocks[b].removed; });
        } else {
            for (std::size_t b = 1; b < blocks.size() && found == npos; ++b)
                if (headerIs(blocks[b], section))
                    found = b;
        }
        lastName.assign(section);
        lastFound = found;
        return found;
    }

    // Lists the key lines of lines in index, in order.
    template <class Lines> void indexKeys(Index& index, const Lines& which) const {
        for (std::uint32_t l : which)
            if (auto key = keyOf(l))
                index[*key].push_back(l);
    }

    // The indexes from up to to, for indexKeys.
    struct Range {
        std::uint32_t from, to;
        struct Iterator {
            std::uint32_t at;
            std::uint32_t operator*() const { return at; }
            Iterator& operator++() {
                ++at;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return at != other.at; }
        };
        Iterator begin() const { return {from}; }
        Iterator end() const { return {to}; }
    };

    std::size_t firstLeft(const Named& candidates) const {
        return candidates.firstWhere([&](std::uint32_t l) { return !lines[l].removed; });
    }

    // The first key line of the key left in the block, or npos.
    std::size_t findKey(std::size_t b, std::string_view key) {
        split(b);
        Block& block = blocks[b];
        if (exact) {
            if (!block.keys) {
                block.keys = std::make_unique<Index>();
                indexKeys(*block.keys, Range{block.first, block.end});
                indexKeys(*block.keys, block.added);
            }
            auto found = block.keys->find(key);
            return found == block.keys->end() ? npos : firstLeft(found->second);
        }
        return firstKeyLine(block, key);
    }

    // The first key line of the key left in the block, by a look at each of its lines, or npos.
    std::size_t firstKeyLine(const Block& block, std::string_view key) const {
        for (std::uint32_t l = block.first; l < block.end; ++l)
            if (!lines[l].removed && isKeyLine(l, key))
                return l;
        for (std::uint32_t l : block.added)
            if (!lines[l].removed && isKeyLine(l, key))
                return l;
        return npos;
    }

    // The first key line of the key left in the whole file, or npos.
    std::size_t findKeyAnywhere(std::string_view key) {
        if (!allSplit) {
            for (std::size_t b = 0; b < blocks.size(); ++b)
                split(b);
            allSplit = true; // the blocks edits add are split from the start
        }
        if (exact) {
            if (!wholeIndexed) {
                for (const Block& block : blocks) {
                    indexKeys(wholeFile, Range{block.first, block.end});
                    indexKeys(wholeFile, block.added);
                }
                wholeIndexed = true;
            }
            auto found = wholeFile.find(key);
            return found == wholeFile.end() ? npos : firstLeft(found->second);
        }
        for (const Block& block : blocks)
            if (!block.removed)
                if (std::size_t found = firstKeyLine(block, key); found != npos)
                    return found;
        return npos;
    }

    // Keeps the text an edit writes, the parts one after another, where it stays for the
    // profile's life.
    std::string_view keep(std::initializer_list<std::string_view> parts) {
        std::size_t size = 0;
        for (std::string_view part : parts)
            size += part.size();
        if (size > writtenRoom) {
            writtenRoom = size > writtenChunk ? size : writtenChunk;
            written.emplace_back(new char[writtenRoom]);
            writtenAt = written.back().get();
        }
        char* start = writtenAt;
        for (std::string_view part : parts) {
            std::memcpy(writtenAt, part.data(), part.size());
            writtenAt += part.size();
        }
        writtenRoom -= size;
        return std::string_view(start, size);
    }

    std::string_view keyLine(std::string_view key, std::string_view value) {
        return value.empty() ? keep({key}) : keep({key, " = ", value});
    }

    void addKeyLine(std::size_t b, std::string_view text) {
        auto index = static_cast<std::uint32_t>(lines.size());
        lines.push_back(Line{text.data(), static_cast<std::uint32_t>(text.size()),
                             static_cast<std::uint32_t>(b), LineEnd::none, false, true});
        blocks[b].added.push_back(index);
        if (!exact)
            return;
        auto key = keyOf(index);
        if (!key)
            return;
        if (blocks[b].keys)
            (*blocks[b].keys)[*key].push_back(index);
        if (wholeIndexed) {
            wholeFile[*key].insert(
                index, [this](std::uint32_t a, std::uint32_t c) { return before(a, c); });
        }
    }

    void replace(std::size_t l, std::string_view text) {
        lines[l].text = text.data();
        lines[l].length = static_cast<std::uint32_t>(text.size());
        lines[l].added = true;
    }

    void set(const char* section, std::string_view key, std::string_view value) {
        std::size_t b;
        std::size_t l;
        if (section != nullptr) {
            b = findBlock(section);
            if (b == npos) {
                std::string_view header = keep({"[", section, "]"});
                auto index = static_cast<std::uint32_t>(lines.size());
                lines.push_back(Line{header.data(), static_cast<std::uint32_t>(header.size()),
                                     static_cast<std::uint32_t>(blocks.size()), LineEnd::none,
                                     false, true});
                newBlock(index);
                b = blocks.size() - 1;
            }
            l = findKey(b, key);
        } else {
            l = findKeyAnywhere(key);
            b = blocks.size() - 1;
            while (blocks[b].removed)
                --b;
        }
        if (l == npos) {
            addKeyLine(b, keyLine(key, value));
        } else if (valueOf(significant(textOf(l), false)) != value) {
            replace(l, keyLine(key, value));
        }
    }

    void remove(const char* section, std::string_view key) {
        std::size_t l;
        if (section != nullptr) {
            std::size_t b = findBlock(section);
            if (b == npos)
                return;
            l = findKey(b, key);
        } else {
            l = findKeyAnywhere(key);
        }
        if (l != npos)
            lines[l].removed = true;
    }

    void removeSection(std::string_view section) {
        if (section.empty())
            return;
        for (std::size_t b = findBlock(section); b != npos; b = findBlock(section)) {
            split(b);
            Block& block = blocks[b];
            block.removed = true;
            lines[block.header].removed = true;
            for (std::uint32_t l = block.first; l < block.end; ++l)
                lines[l].removed = true;
            for (std::uint32_t l : block.added)
                lines[l].removed = true;
            lastFound.reset();
        }
    }

    // How many sections are looked up one header after another before they are indexed.
    static constexpr std::size_t sectionsScanned = 4;
    static constexpr std::size_t writtenChunk = 64 * 1024;

    bool exact;
    bool mark = false;            // the text began with a byte order mark
    std::unique_ptr<char[]> read; // the file's text as read
    std::size_t readSize;
    // The text of the lines the edits wrote, in chunks that never move.
    std::vector<std::unique_ptr<char[]>> written;
    char* writtenAt = nullptr;
    std::size_t writtenRoom = 0;
    std::vector<Line> lines;
    std::vector<Block> blocks;
    Index sections; // with exact matching, once indexed: the blocks of each section
    bool sectionsIndexed = false;
    std::size_t blockSearches = 0;
    std::string lastName; // the section findBlock was last asked for, and its answer
    std::optional<std::size_t> lastFound;
    Index wholeFile;
    bool wholeIndexed = false;
    bool allSplit = false;
};

} // namespace

// Passes the parts of each line (or piece) of the profile from its start to visit, which
// returns false to stop, calling beforeMove before the reader's buffer may move on (the views
// visit was given end there); without withKeys, a key line is given as neither header nor key.
// False without an open profile.
template <bool withKeys, class Visit, class BeforeMove>
bool IniFile::Impl::scanParts(Visit&& visit, BeforeMove&& beforeMove) {
    if (!file.isOpen() || !refreshIfReplaced())
        return false;
    rewind();
    copyLines = 0;
    for (;;) {
        // A line that follows whole in the buffer, short enough to be one piece, is read
        // straight from it, as nextLine would give it (no mark past the start), its line feed
        // and first "=" found in one pass; any other goes through nextLine.
        const char* start = reader.data + reader.pos;
        std::size_t unread = reader.end - reader.pos;
        const char* equals = nullptr;
        const char* lf =
            reader.offset == 0
                ? nullptr
                : lineFeedAndEquals(start, start + (unread < pieceLength ? unread : pieceLength),
                                    equals);
        const char* begin = start;
        const char* end = lf;
        std::string_view whole;
        if (lf != nullptr) {
            std::size_t at = static_cast<std::size_t>(lf - start);
            reader.pos += at + 1;
            reader.offset += static_cast<std::int64_t>(at + 1);
            if (at > 0 && lf[-1] == '\r')
                --end;
            whole = std::string_view(start, at + 1);
        } else {
            beforeMove();
            if (!nextLine())
                return true;
            std::size_t length = currentLength;
            if (currentHasCr)
                length -= 2;
            else if (length > 0 && current[length - 1] == '\n')
                --length;
            begin = current + (currentHasMark ? markLength : 0);
            end = current + length;
            equals = static_cast<const char*>(
                std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
            whole = std::string_view(current, currentLength);
        }
        LineParts parts;
        if constexpr (withKeys) {
            parts = partsOf(begin, end, equals);
        } else {
            while (begin < end && isSpace(*begin))
                ++begin;
            if (begin < end && *begin == '[') {
                parts.kind = LineParts::Kind::header;
                parts.header = std::string_view(begin, static_cast<std::size_t>(end - begin));
            }
        }
        parts.line = whole;
        parts.cut = lf == nullptr && currentCut;
        if (!visit(parts))
            return true;
    }
}

int IniFile::Impl::forEachSection(const SectionVisitor& visit) {
    SeenKeys seen;
    return scanParts<false>(
               [&](const LineParts& parts) {
                   if (parts.kind == LineParts::Kind::header)
                       if (auto name = exactSection(parts.header); name && seen.add(*name))
                           visit(*name);
                   return true;
               },
               [] {})
               ? 1
               : 0;
}

int IniFile::Impl::forEachKey(const char* section, const KeyVisitor& visit,
                              const LongLineVisitor& longLine) {
    SeenKeys seen;
    std::int64_t lineNumber = 1; // of the piece read next
    bool inLongLine = false;     // the piece read next continues a line
    bool inScope = section == nullptr;
    bool found = section == nullptr;
    std::string name; // the section of the lines being read
    std::size_t length = section != nullptr ? std::strlen(section) : 0;
    bool scanned = scanParts<true>(
        [&](const LineParts& parts) {
            if (longLine) {
                if (parts.cut && !inLongLine)
                    longLine(lineNumber);
                inLongLine = parts.cut;
                if (!parts.line.empty() && parts.line.back() == '\n')
                    ++lineNumber;
            }
            if (parts.kind == LineParts::Kind::header) {
                std::string_view text = parts.header;
                if (section == nullptr) {
                    auto header = exactSection(text);
                    name.assign(header ? *header : std::string_view());
                    return true;
                }
                if (found)
                    return false;
                if (headerMatches(text.data(), text.data() + text.size(), section, length)) {
                    found = inScope = true;
                    auto header = exactSection(text);
                    name.assign(header ? *header : std::string_view(section, length));
                }
                return true;
            }
            if (inScope && parts.kind == LineParts::Kind::key && seen.add(parts.key))
                visit(name, parts.key, parts.value);
            return true;
        },
        [] {});
    return scanned && found ? 1 : 0;
}

// Passes each section once and each key of its first block once, as forEachSectionKey
// names them, to onSection (its name and line) and onKey (the key, its value and line), with
// beforeMove as scanParts calls it; false without an open profile.
template <class OnSection, class OnKey, class BeforeMove>
bool IniFile::Impl::scanSectionKeys(OnSection&& onSection, OnKey&& onKey, BeforeMove&& beforeMove) {
    SeenKeys seenSections;
    SeenKeys seen;
    // About one section in half a kilobyte, for a start: the table grows as it must.
    seenSections.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(fileIdentity.size / 512, 1 << 16)));
    // The lines above the first header are the section "", so a header "[]" repeats it.
    seenSections.add(std::string_view());
    bool inScope = true; // above the first header, or in a section's first block
    return scanParts<true>(
        [&](const LineParts& parts) {
            if (parts.kind == LineParts::Kind::header) {
                auto header = exactSection(parts.header);
                inScope = header && seenSections.add(*header);
                if (inScope) {
                    seen.clear();
                    onSection(*header, parts.line);
                }
            } else if (inScope && parts.kind == LineParts::Kind::key && seen.add(parts.key)) {
                onKey(parts.key, parts.value, parts.line);
            }
            return true;
        },
        beforeMove);
}

int IniFile::Impl::forEachSectionKey(const SectionVisitor& visitSection,
                                     const KeyVisitor& visitKey) {
    std::string name;
    return scanSectionKeys(
               [&](std::string_view section, std::string_view) {
                   name.assign(section);
                   visitSection(name);
               },
               [&](std::string_view key, std::string_view value, std::string_view) {
                   visitKey(name, key, value);
               },
               [] {})
               ? 1
               : 0;
}

int IniFile::Impl::forEachEntry(const EntryVisitor& visit) {
    // A run ends before the buffer moves on, and at most this long.
    constexpr std::size_t runLimit = 1024;
    std::unique_ptr<Entry[]> store(new Entry[runLimit]);
    Entry* const run = store.get();
    Entry* const limit = run + runLimit;
    Entry* next = run; // past the run's last entry
    auto handOver = [&] {
        if (next != run)
            visit(run, static_cast<std::size_t>(next - run));
        next = run;
    };
    bool scanned = scanSectionKeys(
        [&](std::string_view section, std::string_view text) {
            if (next == limit)
                handOver();
            *next++ = {true, section, std::string_view(), text};
        },
        [&](std::string_view key, std::string_view value, std::string_view text) {
            if (next == limit)
                handOver();
            *next++ = {false, key, value, text};
        },
        handOver);
    handOver();
    return scanned ? 1 : 0;
}

// The first loss unstorable finds in a batch. A section is checked once for the edits of it
// that follow one another; an edit's key line after its section.
static std::string editsLoss(const IniFile::Edits& edits) {
    const std::string* checkedSection = nullptr; // the last section found storable
    for (const IniFile::Edits::Edit& edit : edits.all()) {
        std::string loss;
        if (edit.section && !(checkedSection != nullptr && *checkedSection == *edit.section)) {
            loss = sectionLoss(*edit.section);
            checkedSection = &*edit.section;
        }
        if (loss.empty() && edit.kind != IniFile::Edits::Kind::removeSection)
            loss = keyLineLoss(edit.key, edit.value);
        if (!loss.empty())
            return loss;
    }
    return {};
}

int IniFile::Impl::apply(const Edits& edits) {
    if (!file.isOpen() || readingOnly || readOnlyAccess) {
        note(platform::Error(
            file.isOpen() ? platform::ErrorCode::accessDenied : platform::ErrorCode::notFound, 0));
        return 0;
    }
    error = {};
    if (!editsLoss(edits).empty()) {
        note(platform::Error(platform::ErrorCode::other, 0));
        return 0;
    }
    // One key set or removed, with every line end to be CR LF, is made while copying the file
    // line by line, which neither holds the file in memory nor parses what it passes over.
    // (The empty section, the lines above the first header, is left to the whole-profile edit.)
    if (edits.size() == 1 && edits.all()[0].kind != Edits::Kind::removeSection &&
        !(edits.all()[0].section && edits.all()[0].section->empty()))
        return replaceProfile([&] { return copyWithOneEdit(edits); });
    return replaceProfile([&] { return copyEdited(edits); });
}

// Copies the profile into the temporary with the one edit made as the whole-profile edit makes
// it: a set adds a missing section's header and leaves a line that already holds the value as
// it stands; a removal never adds a header; lines keep their own ends when the object is set
// to keep them, the lines added taking the first line end of the file. False, the copy to be
// abandoned, when the result is the profile as it stands.
bool IniFile::Impl::copyWithOneEdit(const Edits& edits) {
    const Edits::Edit& edit = edits.all()[0];
    const char* section = edit.section ? edit.section->c_str() : nullptr;
    const char* key = edit.key.c_str();
    bool setting = edit.kind == Edits::Kind::set;
    rewind();
    copyLines = 1;
    sectionScoped = section != nullptr ? 1 : 0;
    std::string_view lineEnd = "\r\n"; // of the lines the edit writes
    if (keepLineEnds) {
        refill();
        const char* text = reader.data;
        if (const void* found = std::memchr(text, '\n', reader.end)) {
            const char* lf = static_cast<const char*>(found);
            lineEnd = lf > text && lf[-1] == '\r' ? "\r\n" : "\n";
        } else if (!reader.atEnd) {
            return copyEdited(edits); // a first line longer than a block
        } else {
            lineEnd = platform::nativeLineEnd;
        }
        writer.holdLineEnd = true;
    }
    auto endOwnLine = [&] { emitLine(lineEnd.data(), lineEnd.size()); };
    auto beginLine = [&] {
        flushPassed();
        if (!writer.atLineStart)
            endOwnLine();
    };
    // The current line's own end, as the copy gives it.
    auto ownEnd = [&]() -> std::string_view {
        if (currentLength == 0 || current[currentLength - 1] != '\n')
            return {};
        return keepLineEnds && !currentHasCr ? "\n" : "\r\n";
    };

    bool edited = false;
    bool inScope = true;
    if (section != nullptr) {
        if (findSection(section) != nullptr) {
            passOver();
        } else if (setting) {
            beginLine();
            put("[", 1);
            put(section, std::strlen(section));
            put("]", 1);
            endOwnLine();
            edited = true;
        } else {
            inScope = false;
        }
    }
    if (inScope) {
        bool found = findKey(key) != nullptr;
        std::string_view end = found ? ownEnd() : std::string_view();
        bool same = false;
        if (found && setting) {
            // The line's text without its line end, as the whole-profile edit compares it.
            std::string_view text(current, currentLength - (currentHasCr  ? 2
                                                            : end.empty() ? 0
                                                                          : 1));
            if (currentHasMark)
                text.remove_prefix(markLength);
            same = valueOf(significant(text, false)) == edit.value;
        }
        if (same) {
            passOver();
        } else {
            if (found) {
                flushPassed();
                if (currentHasMark) {
                    // The mark that began the file stays in front, whatever happens to its
                    // line.
                    emit(byteOrderMark, markLength);
                    writer.atLineStart = true;
                }
            }
            if (setting) {
                beginLine();
                put(key, std::strlen(key));
                if (!edit.value.empty()) {
                    put(" = ", 3);
                    put(edit.value.data(), edit.value.size());
                }
                if (found && !end.empty())
                    emitLine(end.data(), end.size());
                else
                    endOwnLine();
            } else if (found && !end.empty() && !writer.atLineStart) {
                // The line removed ended the piece of a long line before it.
                emitLine(end.data(), end.size());
            }
            edited = edited || found || setting;
            if (!found && stoppedAtHeader != 0)
                passOver();
        }
    }
    copyRest();
    flushPassed();
    // Kept line ends: a file whose last line has none gives a result whose last line has none.
    if (keepLineEnds && reader.textSize > (reader.startsWithMark ? 3 : 0) &&
        reader.lastByte != '\n' && writer.used > 0 && writer.buffer[writer.used - 1] == '\n') {
        --writer.used;
        --writer.written;
        if (writer.used > 0 && writer.buffer[writer.used - 1] == '\r') {
            --writer.used;
            --writer.written;
        }
    }
    // Kept line ends keep every other byte too: a file that reading changed (a lone CR
    // dropped, the data ended by a Ctrl-Z) is copied again by the whole-profile edit, which
    // puts those bytes back.
    if (keepLineEnds && !reader.failed && reader.textSize != file.size()) {
        replacement.abandon();
        if (note(replacement.begin(fileName.c_str())))
            return true;
        startCopy();
        return copyEdited(edits);
    }
    return edited || writer.converted || writer.written != file.size();
}

// Reads the whole profile from its start into text, as the reader delivers it: cut at the
// first Ctrl-Z, every CR dropped that does not stand before a line feed, what went noted in
// dropped when it is given. False, the reader then marked as failed, on a read error.
bool IniFile::Impl::readWhole(std::unique_ptr<char[]>& text, std::size_t& size, Dropped* dropped) {
    rewind();
    copyLines = 0;
    size = 0;
    if (reader.failed)
        return false;
    // One byte more than the file holds is asked for, so that the end shows at once.
    std::int64_t expected = file.size();
    std::size_t room = expected >= 0 ? static_cast<std::size_t>(expected) + 1 : readBlock;
    text.reset(new char[room]);
    for (;;) {
        if (size == room) {
            std::unique_ptr<char[]> more(new char[2 * room]);
            std::memcpy(more.get(), text.get(), size);
            text = std::move(more);
            room *= 2;
        }
        std::ptrdiff_t got = file.read(text.get() + size, room - size);
        if (got < 0) {
            reader.atEnd = reader.failed = true;
            return false;
        }
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    if (dropped != nullptr) {
        // The translation moves the text only toward its start: what follows a Ctrl-Z stays.
        const char* raw = text.get();
        dropped->loneCrs.clear();
        dropped->tailAt = dropped->tailSize = 0;
        for (std::size_t at = firstDroppedOrEnd(raw, size); at < size;
             at += 1 + firstDroppedOrEnd(raw + at + 1, size - at - 1)) {
            if (raw[at] == ctrlZ) {
                dropped->tailAt = at;
                dropped->tailSize = size - at;
                break;
            }
            dropped->loneCrs.push_back(at - dropped->loneCrs.size());
        }
    }
    bool cut = false;
    size = translate(text.get(), size, cut);
    reader.atEnd = true;
    return true;
}

// Reads the whole profile (under the writers' lock), makes the edits in memory and writes the
// result into the temporary; false, with nothing written, when the result is the profile as it
// stands.
bool IniFile::Impl::copyEdited(const Edits& edits) {
    std::unique_ptr<char[]> text;
    std::size_t textSize = 0;
    Dropped dropped;
    if (!readWhole(text, textSize, keepLineEnds ? &dropped : nullptr))
        return true;
    EditedProfile profile(exact, std::move(text), textSize);
    for (const Edits::Edit& edit : edits.all())
        profile.apply(edit);
    LineEnd convention = LineEnd::crlf;
    if (keepLineEnds) {
        convention = profile.firstLineEnd();
        if (convention == LineEnd::none)
            convention =
                std::strcmp(platform::nativeLineEnd, "\n") == 0 ? LineEnd::lf : LineEnd::crlf;
    }
    // The result is compared with the text as read while it is made, and written only from its
    // first difference on (with the equal part before it), so that an edit that changes
    // nothing writes nothing. Text handed on from the very place of the text read that it
    // would be compared with is equal without a look.
    std::string_view read = profile.readText();
    // Text handed on from the text read goes out with the lone CRs it held: each with the
    // byte it stood before, one after the last byte with that byte.
    const std::vector<std::size_t>& loneCrs = dropped.loneCrs;
    auto out = [&](const char* data, std::size_t size) {
        if (loneCrs.empty() || data < read.data() || data >= read.data() + read.size()) {
            put(data, size);
            return;
        }
        auto from = static_cast<std::size_t>(data - read.data());
        std::size_t to = from + size;
        std::size_t at = from;
        for (auto cr = std::lower_bound(loneCrs.begin(), loneCrs.end(), from);
             cr != loneCrs.end() && (*cr < to || (*cr == to && to == read.size())); ++cr) {
            put(read.data() + at, *cr - at);
            put("\r", 1);
            at = *cr;
        }
        put(read.data() + at, to - at);
    };
    std::size_t same = 0; // how much of the result equals the text read so far
    bool differs = false;
    profile.render(!keepLineEnds, convention, [&](const char* data, std::size_t size) {
        if (!differs) {
            if (same + size <= read.size() &&
                (data == read.data() + same || std::memcmp(read.data() + same, data, size) == 0)) {
                same += size;
                return;
            }
            differs = true;
            if (read.empty()) // lone CRs, and nothing else the reader kept, begin the file
                for (std::size_t i = 0; i < loneCrs.size(); ++i)
                    put("\r", 1);
            out(read.data(), same);
        }
        out(data, size);
    });
    // Kept line ends: text that reads as it did is the file as it is, every byte kept.
    if (!differs && same == read.size() &&
        (keepLineEnds || file.size() == static_cast<std::int64_t>(same)))
        return false;
    if (!differs)
        out(read.data(), same);
    put(read.data() + dropped.tailAt, dropped.tailSize);
    return true;
}

IniFile::IniFile() : impl(std::make_unique<Impl>()) {}

IniFile::~IniFile() = default;

void IniFile::setFileName(const char* path, const char* extension) {
    impl->setFileName(path, extension);
}
int IniFile::open(int create) { return impl->open(create); }
void IniFile::close() { impl->close(); }
char* IniFile::findSection(const char* name) { return impl->findSection(name); }
char* IniFile::findKey(const char* key) { return impl->findKey(key); }
const char* IniFile::readString(const char* section, const char* key, const char* defaultValue) {
    return impl->readString(section, key, defaultValue);
}
int IniFile::readBool(const char* section, const char* key, int defaultValue) {
    return impl->readBool(section, key, defaultValue);
}
std::int32_t IniFile::readLong(const char* section, const char* key, std::int32_t defaultValue) {
    return impl->readLong(section, key, defaultValue);
}
std::int16_t IniFile::readInt(const char* section, const char* key, std::int16_t defaultValue) {
    return impl->readInt(section, key, defaultValue);
}

bool IniFile::lineWasCut() const { return impl->lineCut; }
std::string_view IniFile::valueRead() const {
    return std::string_view(impl->line, impl->lineLength);
}
int IniFile::writeString(const char* section, const char* key, const char* value) {
    return impl->writeString(section, key, value);
}
int IniFile::writeBool(const char* section, const char* key, int flag) {
    return impl->writeBool(section, key, flag);
}
int IniFile::writeLong(const char* section, const char* key, std::int32_t value) {
    return impl->writeLong(section, key, value);
}
int IniFile::writeInt(const char* section, const char* key, std::int16_t value) {
    return impl->writeInt(section, key, value);
}
std::string IniFile::lastError() const { return impl->lastError(); }
int IniFile::openForReading() { return impl->openForReading(); }
void IniFile::setMatching(Matching matching) { impl->exact = matching == Matching::exact; }
void IniFile::setLineEnds(LineEnds lineEnds) { impl->keepLineEnds = lineEnds == LineEnds::asFile; }
int IniFile::forEachSection(const SectionVisitor& visit) { return impl->forEachSection(visit); }
int IniFile::forEachKey(const char* section, const KeyVisitor& visit) {
    return impl->forEachKey(section, visit);
}
int IniFile::forEachKey(const char* section, const KeyVisitor& visit,
                        const LongLineVisitor& longLine) {
    return impl->forEachKey(section, visit, longLine);
}
int IniFile::forEachSectionKey(const SectionVisitor& visitSection, const KeyVisitor& visitKey) {
    return impl->forEachSectionKey(visitSection, visitKey);
}
int IniFile::forEachEntry(const EntryVisitor& visit) { return impl->forEachEntry(visit); }
std::string IniFile::unstorable(const char* section, const char* key, const char* value) const {
    std::string loss = section != nullptr ? sectionLoss(section) : std::string();
    return loss.empty() ? keyLineLoss(key, value != nullptr ? value : "") : loss;
}
std::string IniFile::unstorable(const Edits& edits) const { return editsLoss(edits); }
int IniFile::apply(const Edits& edits) { return impl->apply(edits); }

void IniFile::Edits::set(const char* section, const char* key, const char* value) {
    list.push_back({Kind::set,
                    section != nullptr ? std::optional<std::string>(section) : std::nullopt, key,
                    value});
}
void IniFile::Edits::remove(const char* section, const char* key) {
    list.push_back({Kind::remove,
                    section != nullptr ? std::optional<std::string>(section) : std::nullopt, key,
                    std::string()});
}
void IniFile::Edits::removeSection(const char* section) {
    list.push_back({Kind::removeSection, std::string(section), std::string(), std::string()});
}
