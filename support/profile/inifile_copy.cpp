// IniFile's copy-writer: the lines a write passes over go to the temporary copy in runs
// straight from the reader's buffer (the two coupled through the copy position), with the
// write's own text between them, line feeds as CR LF unless the file's own are kept.
#include <cstring>

#include "inifile_internal.h"

using namespace vorlex::profile_detail;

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

void IniFile::Impl::beginOwnLine(std::string_view lineEnd) {
    flushPassed();
    if (!writer.atLineStart)
        endOwnLine(lineEnd);
}

void IniFile::Impl::endOwnLine(std::string_view lineEnd) {
    emitLine(lineEnd.data(), lineEnd.size());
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
