// IniFile's reader: the profile's text handed out one line (or piece) at a time from blocks
// of the file or from the image, the passes over lines that cannot be headers, and the
// reading of the whole profile for a batch of edits.
#include <cstring>

#include "inifile_internal.h"

using namespace vorlex::profile_detail;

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
                kept >= markLength && std::memcmp(chunk, byteOrderMark.data(), markLength) == 0;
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
    std::optional<Piece> piece;
    while (!(piece = pieceAt(reader.data + reader.pos, reader.end - reader.pos, reader.atEnd)))
        refill();
    std::size_t length = piece->length;
    if (length == 0) {
        current = nullptr;
        return false;
    }
    current = reader.data + reader.pos;
    currentLength = length;
    currentHasCr = piece->end == LineEnd::crlf;
    currentCut = piece->cut;
    longLinesRead += piece->cut ? 1 : 0;
    currentHasMark = reader.offset == 0 && length >= markLength &&
                     std::memcmp(current, byteOrderMark.data(), markLength) == 0;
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
                lineStart = start + pieceStartAt(span);
                longLinesRead += lineStart > start ? 1 : 0;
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

// Whether the reader cuts a line of the profile into pieces: 1, 0, or -1 when it cannot tell.
int IniFile::Impl::holdsLongLine() {
    if (!file.isOpen())
        return -1;
    copyLines = 0;
    rewind();
    while (nextLine())
        if (currentCut)
            return 1;
    return reader.failed ? -1 : 0;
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
