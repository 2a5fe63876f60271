// IniFile's write path: the replace step that puts a rewritten copy in place under the
// writers' lock, writeString's rewrite and the copy of one edit made line by line.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "inifile_internal.h"
#include "platform/text.h"
#include "streamed_edit.h"
#include "unified_diff.h"

using namespace vorlex::profile_detail;

int IniFile::Impl::writeString(const char* section, const char* key, const char* value) {
    if (!file.isOpen() || readOnlyAccess || readingOnly)
        return 0;
    clearError();
    if (refuse(writeLoss(section, key, value)))
        return 0;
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

    std::uint64_t longLinesBefore = longLinesRead;
    bool changed = copyWithEdit();
    if (abandonLongLines && longLinesRead != longLinesBefore) {
        // The edit is left to a caller who reads such lines whole.
        replacement.abandon();
        rewind();
        return 0;
    }
    if (!changed && !reader.failed) {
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
    if (int result = 0; commitOptions != nullptr && endsHere(*commitOptions, result))
        return result;
    platform::Error committed =
        replacement.commit(commitOptions != nullptr ? commitOptions->backupSuffix : std::string());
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

// Tells the caller what the copy changes, under the lock with the old and the new content at
// hand. False when the copy is to be put in place; else true, the copy abandoned, with the
// rewrite's result: 1 for a dry run or a copy the same as the profile, 0 for a comparison
// that could not read the two. Only a diff or a dry run has the two compared: else the copy,
// which found a change, changes the file.
bool IniFile::Impl::endsHere(vorlex::CommitOptions& options, int& result) {
    if (!options.wantDiff && !options.dryRun) {
        options.changed = true;
        return false;
    }
    FileSide before(file), after(replacement.file());
    result = 1;
    if (!describeChange(before, after, options)) {
        note(replacement.file().lastError() ? replacement.file().lastError() : file.lastError());
        result = 0;
    } else if (options.changed && !options.dryRun) {
        return false;
    }
    replacement.abandon();
    rewind();
    return true;
}

// Copies the profile into the temporary with the one key line changed: the section's header
// added when missing, the key's first line in scope replaced or, for a null value, dropped.
void IniFile::Impl::rewrite(const char* section, const char* key, const char* value) {
    constexpr std::string_view lineEnd = "\r\n";
    rewind();
    copyLines = 1;
    sectionScoped = section != nullptr ? 1 : 0;
    copyToScope(section, true, lineEnd);
    bool found = findKey(key) != nullptr;
    if (found)
        keepMark();
    if (value != nullptr) {
        beginOwnLine(lineEnd);
        putKeyLine(key, value);
        endOwnLine(lineEnd);
    }
    if (!found && stoppedAtHeader != 0)
        passOver();
    copyRest();
}

// Copies on into the section's scope, past its first header; without such a header, when add
// is set, the header goes after the file's last line and the scope begins after it. Without a
// section the scope is the whole file, and the copy has not moved.
IniFile::Impl::Scope IniFile::Impl::copyToScope(const char* section, bool add,
                                                std::string_view lineEnd) {
    if (section == nullptr)
        return Scope::found;
    if (findSection(section) != nullptr) {
        passOver();
        return Scope::found;
    }
    if (!add)
        return Scope::missing;
    beginOwnLine(lineEnd);
    put(headerOf(section));
    endOwnLine(lineEnd);
    return Scope::added;
}

// The key line the write adds, without its line end.
void IniFile::Impl::putKeyLine(std::string_view key, std::string_view value) {
    put(key);
    if (!value.empty()) {
        put(keyValueSeparator);
        put(value);
    }
}

// The line that began the file goes, replaced or removed: the byte order mark before it stays
// in front.
void IniFile::Impl::keepMark() {
    flushPassed();
    if (currentHasMark) {
        emit(byteOrderMark.data(), markLength);
        writer.atLineStart = true;
    }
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

int IniFile::Impl::apply(const Edits& edits) {
    if (!file.isOpen() || readingOnly || readOnlyAccess) {
        note(platform::Error(
            file.isOpen() ? platform::ErrorCode::accessDenied : platform::ErrorCode::notFound, 0));
        return 0;
    }
    clearError();
    unmet.reset();
    std::string loss = editsLoss(edits, wholeLines ? 0 : pieceLength);
    bool renames = false;
    for (const Edits::Edit& edit : edits.all()) {
        bool rename =
            edit.kind == Edits::Kind::renameSection || edit.kind == Edits::Kind::renameKey;
        renames = renames || rename;
        if (loss.empty() && !wholeLines && edit.kind > Edits::Kind::removeSection)
            loss = "an edit that only an object set to whole lines makes";
    }
    if (loss.empty() && renames && edits.size() != 1)
        loss = "a rename beside other edits";
    if (refuse(std::move(loss)))
        return 0;
    if (wholeLines)
        return applyStreamed(edits);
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
    // The current line's own end, as the copy gives it.
    auto ownEnd = [&]() -> std::string_view {
        if (currentLength == 0 || current[currentLength - 1] != '\n')
            return {};
        return keepLineEnds && !currentHasCr ? "\n" : "\r\n";
    };

    Scope scope = copyToScope(section, setting, lineEnd);
    bool edited = scope == Scope::added;
    if (scope != Scope::missing) {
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
            if (found)
                keepMark();
            // A line whose text fills a whole piece has its line end in the next one, which
            // goes with the line (the piece read is left out of the copy).
            if (found && end.empty() && !currentCut && currentLength == pieceLength && nextLine())
                end = ownEnd();
            if (setting) {
                beginOwnLine(lineEnd);
                putKeyLine(key, edit.value);
                endOwnLine(found && !end.empty() ? end : lineEnd);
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

// The edits made as the file streams through the temporary, lines read whole: 1 when done or
// when nothing changes; 0 with unmet set, or with the refusal, when the file as the rewrite
// read it does not let them be made, and then nothing is written.
int IniFile::Impl::applyStreamed(const Edits& edits) {
    StreamedOutcome outcome;
    int done = replaceProfile([&] {
        rewind();
        if (reader.failed)
            return true;
        StreamedEdit edit(edits.all(), exact, platform::nativeLineEnd);
        outcome = edit.run([&](char* data, std::size_t size) { return file.read(data, size); },
                           [&](const char* data, std::size_t size) { emit(data, size); },
                           [&] { return file.rewind(); });
        reader.failed = outcome.readFailed;
        return outcome.changed && !outcome.unmet && outcome.refusal.empty();
    });
    if (outcome.unmet) {
        unmet = outcome.unmet;
        return 0;
    }
    if (refuse(std::move(outcome.refusal)))
        return 0;
    return done;
}
