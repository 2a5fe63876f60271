// Profile files: the line reader and writer with their own text translation, the scans, the
// reads, and the rewrite through a temporary copy.
#include "vorlex/inifile.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/replace.h"
#include "vorlex/support.h"

namespace {

constexpr std::size_t pieceLength = 1023;      // the longest piece of a line a scan sees
constexpr std::size_t readBlock = 256 * 1024;  // bytes asked of the file at once
constexpr std::size_t writeBlock = 256 * 1024; // bytes handed to the file at once
constexpr char ctrlZ = 26;
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t markLength = 3;
// How long a writer waits for the writers before it; beyond it the write fails and says so.
constexpr std::chrono::milliseconds writerWait = std::chrono::minutes(10);
// How long a file must have stood unchanged before its in-memory image is trusted: a change
// within the clock tick of its last one could leave its modification time as it was. Whole
// seconds in the time are taken to mean a file system that keeps two-second times.
constexpr std::int64_t settleTime = 50'000'000;            // ns
constexpr std::int64_t coarseSettleTime = 3'000'000'000LL; // ns

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first length characters of text equal pattern, ASCII letters without regard to case.
bool equalNoCase(const char* text, const char* pattern, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (lowerAscii(text[i]) != lowerAscii(pattern[i]))
            return false;
    return true;
}

// Whether a header line's text, from its "[", names the section: the name follows the "[",
// without regard to case, and a "]" follows the name.
bool sectionMatches(const char* text, const char* stop, const char* name, std::size_t length) {
    return static_cast<std::size_t>(stop - text) >= length + 2 &&
           equalNoCase(text + 1, name, length) && text[length + 1] == ']';
}

// Whether a line's text, past its white space, is the key's line: it begins with the key,
// without regard to case, and is no comment.
bool keyMatches(const char* text, const char* stop, const char* key, std::size_t length) {
    return !(text < stop && (*text == ';' || *text == '#')) &&
           static_cast<std::size_t>(stop - text) >= length && equalNoCase(text, key, length);
}

// The position of the first byte in text that ends the data or must go: a Ctrl-Z, or a CR not
// followed by a line feed (also one that ends the text); size when there is none. One pass over
// whole 16-byte groups, then byte by byte.
std::size_t firstDroppedOrEnd(const char* text, std::size_t size) {
    std::size_t i = 0;
#if defined(__GNUC__)
    using Bytes = unsigned char __attribute__((vector_size(16)));
    for (; i + 17 <= size; i += 16) {
        Bytes here, next;
        std::memcpy(&here, text + i, sizeof here);
        std::memcpy(&next, text + i + 1, sizeof next);
        auto found = (here == ctrlZ) | ((here == '\r') & (next != '\n'));
        std::uint64_t half[2];
        std::memcpy(half, &found, sizeof half);
        if ((half[0] | half[1]) != 0)
            break;
    }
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
        // The text between "[" and the first "]" of a header line, to the first such line.
        std::unordered_map<std::string_view, std::size_t, NameHash, NameEqual> firstHeader;
    };
    // The temporary copy: each line feed goes to disk as CR LF.
    struct Writer {
        std::unique_ptr<char[]> buffer;
        std::size_t used = 0;
        bool atLineStart = true; // the next byte begins a line (also after a lone mark)
        bool failed = false;
    };

    bool openStream(bool create);
    void closeStream();
    bool note(const platform::Error& reason);
    int replaceProfile(const std::function<void()>& copyWithEdit);
    void rewind(bool fromImage = false);
    bool refill();
    bool nextLine();
    bool nextHeader();
    void currentText(const char*& text, const char*& stop) const;
    bool settled(const platform::FileIdentity& status) const;
    bool loadImage(const platform::FileIdentity& status);
    void dropImage();
    bool seekSection(const char* name);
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
    void copyRest();
    void rewrite(const char* section, const char* key, const char* value);

    std::string fileName;
    char line[1024];
    int stoppedAtHeader = 0;
    int copyLines = 0;
    int sectionScoped = 1;

    platform::File file;               // the profile, open while the object has a file
    platform::Replacement replacement; // the temporary copy, active only inside a write
    platform::FileIdentity fileIdentity;
    bool readOnlyAccess = false; // opened for reading only: writes return 0
    platform::Error error;       // what the last open or write met
    Reader reader;
    Writer writer;
    Image image;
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
    bool currentCut = false; // more text of its line follows in the next piece
    bool lineCut = false;    // the line held in line is such a first piece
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

// Keeps a failure's reason for lastError; true when there was one.
bool IniFile::Impl::note(const platform::Error& reason) {
    if (reason)
        error = reason;
    return static_cast<bool>(reason);
}

void IniFile::Impl::close() {
    if (!file.isOpen())
        return;
    bool mayDelete = !readOnlyAccess;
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
    if (!file.open(fileName.c_str(), mode, &reason)) {
        if (reason.code() != platform::ErrorCode::accessDenied ||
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

// Starts the reader at the text's beginning: the image's, which is all there, or the file's.
void IniFile::Impl::rewind(bool fromImage) {
    reader.pos = reader.end = 0;
    reader.offset = 0;
    reader.copyFrom = reader.passedEnd = 0;
    reader.atEnd = reader.failed = false;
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

// Whether the file's modification time would tell any later change from this version: its
// clock has moved on by more than a tick since. A time of 0 says it is not known.
bool IniFile::Impl::settled(const platform::FileIdentity& status) const {
    if (status.modified == 0)
        return false;
    std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::int64_t margin = status.modified % 1'000'000'000 == 0 ? coarseSettleTime : settleTime;
    return now - status.modified > margin;
}

// Reads the whole open file, of the given status, into the image and indexes its headers;
// false, with no image, when the file's length is not the status's or it cannot be read.
bool IniFile::Impl::loadImage(const platform::FileIdentity& status) {
    dropImage();
    if (status.size < 0 || !file.rewind())
        return false;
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
    // The headers as a scan from the start meets them; the first line of each name is kept.
    rewind(true);
    copyLines = 0;
    while (nextHeader()) {
        std::size_t start = reader.pos - currentLength;
        image.headers.push_back(start);
        const char* p;
        const char* stop;
        currentText(p, stop);
        ++p;
        if (const void* close = std::memchr(p, ']', static_cast<std::size_t>(stop - p)))
            image.firstHeader.emplace(
                std::string_view(p, static_cast<std::size_t>(static_cast<const char*>(close) - p)),
                start);
    }
    return true;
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
}

// Makes the first header line of the name current, through the image's index; false when no
// header bears the name.
bool IniFile::Impl::seekSection(const char* name) {
    std::string_view wanted(name);
    std::size_t start;
    if (wanted.find_first_of("]\n") == std::string_view::npos) {
        auto found = image.firstHeader.find(wanted);
        if (found == image.firstHeader.end())
            return false;
        start = found->second;
    } else {
        // A name holding "]" or a line feed is sought by a scan of the image.
        rewind(true);
        return findSection(name) != nullptr;
    }
    reader.pos = start;
    reader.offset = static_cast<std::int64_t>(start);
    return nextLine();
}

// Moves the unread text to the buffer's start and appends the next block of the file, cut at
// a Ctrl-Z. A carriage return that ends a line stays (the scans treat CR LF as one line end,
// which spares moving the text of every line); every other one is dropped here. False when the
// file gave nothing more.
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
    char* chunk = buffer + reader.end;
    std::ptrdiff_t got = file.read(chunk, readBlock + pieceLength - reader.end);
    if (got <= 0) {
        reader.atEnd = true;
        reader.failed = got < 0;
        return false;
    }
    // Also a CR that ends the block goes: dropped or kept, a line feed after it in the next
    // block reads the same.
    bool cut = false;
    reader.end += translate(chunk, static_cast<std::size_t>(got), cut);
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
    if (size >= writeBlock / 2) {
        // A large run goes to the file as it stands, after what the buffer holds.
        if (flushWriter() && !replacement.file().writeAll(data, size))
            writer.failed = true;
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
    for (;;) {
        std::size_t rest = static_cast<std::size_t>(stop - data);
        std::size_t run = firstBareLineFeed(data, rest);
        emit(data, run);
        if (run == rest)
            break;
        emit("\r\n", 2);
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
    if (writer.used > 0 && !writer.failed &&
        !replacement.file().writeAll(writer.buffer.get(), writer.used))
        writer.failed = true;
    writer.used = 0;
    return !writer.failed;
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
            const char* lineStart =
                bracket != nullptr ? static_cast<const char*>(bracket) : start + unread;
            while (lineStart > start && lineStart[-1] != '\n')
                --lineStart;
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
        if (sectionMatches(p, stop, name, length)) {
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
        if ((sectionScoped != 0 && header) || keyMatches(p, stop, key, length)) {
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
    // The file the name refers to now, of the version it has now, is the one read: another
    // process may have replaced it or changed it in place since the last lookup.
    platform::FileIdentity now;
    bool known = !platform::identityOf(fileName.c_str(), now);
    if (known && !now.sameFile(fileIdentity)) {
        closeStream();
        if (!openStream(false))
            return defaultValue;
    }
    bool fromImage = false;
    if (known) {
        if (image.valid && !image.status.unchanged(now))
            dropImage();
        // The first lookup scans the file, with memory that does not grow with it; a further
        // lookup of another key loads the image, which serves while the file stays the same.
        bool repeated = lookups > 0 && previousScoped == (section != nullptr) &&
                        (section == nullptr || previousSection == section) && previousKey == key;
        if (image.valid)
            fromImage = true;
        else if (lookups > 0 && !repeated && settled(now))
            fromImage = loadImage(now);
    }
    ++lookups;
    previousScoped = section != nullptr;
    previousSection.assign(section != nullptr ? section : "");
    previousKey.assign(key);

    rewind(fromImage);
    copyLines = 0;
    sectionScoped = section != nullptr ? 1 : 0;
    if (section != nullptr && (fromImage ? !seekSection(section) : findSection(section) == nullptr))
        return defaultValue;
    if (findKey(key) == nullptr)
        return defaultValue;
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) {
        line[0] = '\0';
        return line;
    }
    char* value = support::skipSpaces(equals + 1);
    std::size_t length = std::strlen(value);
    if (length > 0 && value[length - 1] == '\n')
        value[--length] = '\0';
    std::memmove(line, value, length + 1);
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
    if (!file.isOpen() || readOnlyAccess)
        return 0;
    error = {};
    return replaceProfile([&] { rewrite(section, key, value); });
}

// Puts a new profile in place: under the writers' lock, copyWithEdit copies the profile with
// its change into a fresh temporary, which then takes the profile's place in one durable
// step; 1 once it has (lastError then holding a warning when that step may not survive a
// crash). Any failure before leaves the profile as it was, still open, and gives 0.
int IniFile::Impl::replaceProfile(const std::function<void()>& copyWithEdit) {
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
    if (!writer.buffer)
        writer.buffer.reset(new char[writeBlock]);
    writer.used = 0;
    writer.atLineStart = true;
    writer.failed = false;

    copyWithEdit();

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
