// Edit: the list of changes and the commit that makes them, under the writers' lock, as the
// file's bytes stream through StreamedEdit into the temporary that takes the file's place.
#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/replace.h"
#include "platform/text.h"
#include "profile_internal.h"
#include "streamed_edit.h"
#include "unified_diff.h"

namespace vorlex {

namespace profile_detail {

namespace {

using Streamed = IniFile::Edits::Edit;
using StreamedKind = IniFile::Edits::Kind;

// A change as the streamed editor's edit: a change of a whole file is one of no section.
Streamed streamedOf(const Edit::Change& change) {
    using Kind = Edit::Change::Kind;
    switch (change.kind) {
    case Kind::set:
        return {StreamedKind::set, change.section, change.key, change.value};
    case Kind::remove:
        return {StreamedKind::remove, change.section, change.key, {}};
    case Kind::setInFile:
        return {StreamedKind::set, std::nullopt, change.key, change.value};
    case Kind::removeInFile:
        return {StreamedKind::remove, std::nullopt, change.key, {}};
    case Kind::removeSection:
        return {StreamedKind::removeSection, change.section, {}, {}};
    case Kind::renameSection:
        return {StreamedKind::renameSection, change.section, {}, change.key};
    case Kind::renameKey:
        return {StreamedKind::renameKey, change.section, change.key, change.value};
    }
    return {};
}

// The changes in the batches the streamed editor makes in one pass each: a rename alone, the
// changes between renames together.
std::vector<std::vector<Streamed>> batchesOf(const std::vector<Edit::Change>& changes) {
    std::vector<std::vector<Streamed>> batches;
    bool alone = true; // the last batch takes no more
    for (const Edit::Change& change : changes) {
        bool rename = change.kind == Edit::Change::Kind::renameSection ||
                      change.kind == Edit::Change::Kind::renameKey;
        if (alone || rename)
            batches.emplace_back();
        batches.back().push_back(streamedOf(change));
        alone = rename;
    }
    return batches;
}

// Bytes in memory given as a StreamedEdit reads them.
class TextSource {
public:
    explicit TextSource(std::string_view text) : text_(text) {}
    std::ptrdiff_t read(char* data, std::size_t size) {
        size = std::min(size, text_.size() - at_);
        std::memcpy(data, text_.data() + at_, size);
        at_ += size;
        return static_cast<std::ptrdiff_t>(size);
    }
    bool rewind() {
        at_ = 0;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The bytes of a source, read to its end; false when it failed.
bool readAll(const StreamedEdit::Source& read, std::string& into) {
    char block[64 * 1024];
    for (;;) {
        std::ptrdiff_t got = read(block, sizeof block);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        into.append(block, static_cast<std::size_t>(got));
    }
}

// One batch on the bytes from read to write: true when what was written differs from what was
// read, false too when a rename found nothing to rename (what was written is then to be
// dropped). Throws ProfileError (unstorable) naming file for a rename the text refuses.
bool runBatch(const std::vector<Streamed>& batch, bool prefix, const std::string& file,
              const StreamedEdit::Source& read, const StreamedEdit::Sink& write,
              const std::function<bool()>& rewind, const std::function<void()>& changing,
              bool& readFailed) {
    StreamedEdit edit(batch, !prefix, platform::nativeLineEnd);
    StreamedOutcome outcome = edit.run(read, write, rewind, changing);
    if (outcome.readFailed) {
        readFailed = true;
        return false;
    }
    if (!outcome.refusal.empty())
        throwUnstorable(file, outcome.refusal);
    return outcome.changed && !outcome.unmet;
}

// The changes made on the bytes from read, the result to write: true when it differs from
// them, and else what was written is to be dropped. Changes without a rename among others
// stream through in one pass; with one, each batch reads the text the one before left in
// memory. changing is called as StreamedEdit::run calls it (the bytes written before it are
// the source's first ones). readFailed tells a failed source (the result is then to be dropped
// too).
bool streamChanges(const std::vector<Edit::Change>& changes, bool prefix, const std::string& file,
                   const StreamedEdit::Source& read, const StreamedEdit::Sink& write,
                   const std::function<bool()>& rewind, const std::function<void()>& changing,
                   bool& readFailed) {
    readFailed = false;
    std::vector<std::vector<Streamed>> batches = batchesOf(changes);
    if (batches.empty())
        return false;
    if (batches.size() == 1)
        return runBatch(batches[0], prefix, file, read, write, rewind, changing, readFailed);
    std::string original;
    if (!readAll(read, original)) {
        readFailed = true;
        return false;
    }
    std::string current = original;
    for (const std::vector<Streamed>& batch : batches) {
        TextSource source(current);
        std::string result;
        bool changed = runBatch(
            batch, prefix, file,
            [&](char* data, std::size_t size) { return source.read(data, size); },
            [&](const char* data, std::size_t size) { result.append(data, size); },
            [&] { return source.rewind(); }, {}, readFailed);
        if (changed)
            current = std::move(result);
    }
    if (current == original)
        return false;
    if (changing)
        changing();
    write(current.data(), current.size());
    return true;
}

} // namespace

} // namespace profile_detail

Edit& Edit::set(std::string_view section, std::string_view key, std::string_view value) {
    changes_.push_back(
        {Change::Kind::set, std::string(section), std::string(key), std::string(value)});
    return *this;
}

Edit& Edit::remove(std::string_view section, std::string_view key) {
    changes_.push_back({Change::Kind::remove, std::string(section), std::string(key), {}});
    return *this;
}

Edit& Edit::setInFile(std::string_view key, std::string_view value) {
    changes_.push_back({Change::Kind::setInFile, {}, std::string(key), std::string(value)});
    return *this;
}

Edit& Edit::removeInFile(std::string_view key) {
    changes_.push_back({Change::Kind::removeInFile, {}, std::string(key), {}});
    return *this;
}

Edit& Edit::removeSection(std::string_view section) {
    changes_.push_back({Change::Kind::removeSection, std::string(section), {}, {}});
    return *this;
}

Edit& Edit::renameSection(std::string_view from, std::string_view to) {
    changes_.push_back({Change::Kind::renameSection, std::string(from), std::string(to), {}});
    return *this;
}

Edit& Edit::renameKey(std::string_view section, std::string_view from, std::string_view to) {
    changes_.push_back(
        {Change::Kind::renameKey, std::string(section), std::string(from), std::string(to)});
    return *this;
}

bool Edit::commit() { return commitWith(nullptr); }

bool Edit::commit(CommitOptions& options) {
    options.changed = false;
    options.diff.clear();
    return commitWith(&options);
}

namespace {

// Tells the caller what the changes make of a text in memory, when asked: a changed text
// (which differs from the old one in some byte) is compared for a diff only.
void describe(CommitOptions* options, bool changed, std::string_view before,
              std::string_view after) {
    if (options == nullptr)
        return;
    if (!options->wantDiff || !changed) {
        options->changed = changed;
        return;
    }
    profile_detail::TextSide old(before), fresh(after);
    profile_detail::describeChange(old, fresh, *options);
}

// Copies the first size bytes of from into to; false when a write failed, or, with readFailed
// set, a read.
bool copyStart(platform::File& from, std::uint64_t size, platform::File& to, bool& readFailed) {
    constexpr std::size_t block = 256 * 1024;
    std::unique_ptr<char[]> buffer(size > 0 ? new char[block] : nullptr);
    for (std::uint64_t at = 0; at < size;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block, size - at));
        std::ptrdiff_t got = from.readAt(static_cast<std::int64_t>(at), buffer.get(), want);
        if (got <= 0) {
            readFailed = true;
            return true;
        }
        if (!to.writeAll(buffer.get(), static_cast<std::size_t>(got)))
            return false;
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace

bool Edit::commitWith(CommitOptions* options) {
    using namespace profile_detail;
    Snapshot& s = *snapshot_;
    notDurable_.clear();
    checkStorable(changes_, s.path);
    bool prefix = s.options.prefixMatching;
    bool dryRun = options != nullptr && options->dryRun;
    bool readFailed = false;
    if (!s.fromFile) {
        std::string_view text(s.raw.get(), s.rawSize);
        TextSource source(text);
        std::string result;
        bool changed = streamChanges(
            changes_, prefix, s.path,
            [&](char* data, std::size_t size) { return source.read(data, size); },
            [&](const char* data, std::size_t size) { result.append(data, size); },
            [&] { return source.rewind(); }, {}, readFailed);
        changes_.clear();
        describe(options, changed, text, result);
        if (!changed || dryRun)
            return changed;
        Profile fresh = Profile::parse(result, s.options);
        s = std::move(*fresh.snapshot_);
        return true;
    }
    // Under the writers' lock the file is read as it stands, so that no other writer's change
    // is lost.
    // The lock is the file's own, so a file to be created is created empty first; a dry run
    // creates nothing, and reads a missing file as empty without a lock.
    bool missing = false;
    if (platform::FileIdentity there; s.options.missingIsEmpty) {
        platform::Error absent = platform::identityOf(s.path.c_str(), there);
        missing = absent && absent.code() == platform::ErrorCode::notFound;
        platform::File created;
        platform::Error failed;
        if (missing && !dryRun &&
            (!created.open(s.path.c_str(), platform::File::forWrite | platform::File::create,
                           &failed) ||
             !created.close()))
            throwIo(s.path, "create the profile",
                    failed ? failed.systemCode() : created.lastError().systemCode(),
                    failed ? failed.message() : created.lastError().message());
    }
    // A file the rule of both classes refuses to write is refused here too, though the
    // replacement could rename a new file over it; a dry run is refused as the commit would be.
    platform::WriterLock lock;
    if (!(dryRun && missing)) {
        if (platform::Error failed = lock.acquire(s.path.c_str(), writerWait))
            throwIo(s.path, "lock the profile", failed.systemCode(), failed.message());
        if (platform::Error refused = writeRefusal(s.path.c_str()))
            throwIo(s.path, "write the profile", refused.systemCode(), refused.message());
    }
    platform::File old;
    platform::Error unread;
    bool present =
        old.open(s.path.c_str(), platform::File::forRead | platform::File::regularOnly, &unread);
    if (!present && !(s.options.missingIsEmpty && unread.code() == platform::ErrorCode::notFound))
        throwIo(s.path, "read the profile", unread.systemCode(), unread.message());
    // The file streams through the changes into the temporary, a dry run's too, so that it
    // meets what the rewrite would meet; the temporary is abandoned unless it takes the file's
    // place. It is begun at the first change, the file's bytes handed on before it copied in
    // first, so that a commit that changes nothing creates none.
    platform::Replacement replacement;
    auto fail = [&](const char* doing, platform::File& side) {
        platform::Error failed = side.lastError();
        replacement.abandon();
        throwIo(s.path, doing, failed.systemCode(), failed.message());
    };
    std::uint64_t heldBack = 0; // the bytes handed on before the first change
    platform::Error notBegun;
    bool copyFailed = false;
    bool writeFailed = false;
    auto begin = [&] {
        if ((notBegun = replacement.begin(s.path.c_str())))
            return;
        if (!copyStart(old, heldBack, replacement.file(), copyFailed))
            writeFailed = true;
    };
    bool changed = false;
    try {
        changed = streamChanges(
            changes_, prefix, s.path,
            [&](char* data, std::size_t size) -> std::ptrdiff_t {
                return present ? old.read(data, size) : 0;
            },
            [&](const char* data, std::size_t size) {
                if (!replacement.active())
                    heldBack += size;
                else
                    writeFailed = writeFailed || !replacement.file().writeAll(data, size);
            },
            [&] { return !present || old.rewind(); }, begin, readFailed);
    } catch (...) {
        replacement.abandon();
        throw;
    }
    if (notBegun)
        throwIo(s.path, "write the profile", notBegun.systemCode(), notBegun.message());
    if (readFailed || copyFailed)
        fail("read the profile", old);
    if (writeFailed)
        fail("write the profile", replacement.file());
    if (options != nullptr && (!options->wantDiff || !changed)) {
        options->changed = changed;
    } else if (options != nullptr) {
        TextSide none({});
        FileSide before(old), after(replacement.file());
        if (!describeChange(present ? static_cast<DiffSide&>(before) : none, after, *options))
            fail("read the profile", replacement.file().lastError() ? replacement.file() : old);
    }
    old.close();
    if (changed && !dryRun) {
        platform::Error committed =
            replacement.commit(options != nullptr ? options->backupSuffix : std::string());
        if (committed && !replacement.replaced())
            throwIo(s.path, "write the profile", committed.systemCode(), committed.message());
        if (committed)
            notDurable_ = committed.message();
    } else {
        replacement.abandon();
    }
    // The Profile holds the file as it now stands, read again under the lock.
    std::size_t size = 0;
    platform::FileIdentity identity;
    std::unique_ptr<char[]> bytes = readFile(s.path, size, identity, s.options.missingIsEmpty);
    std::unique_ptr<Snapshot> fresh = makeSnapshot(std::move(bytes), size, s.options);
    fresh->path = s.path;
    fresh->fromFile = true;
    fresh->identity = identity;
    s = std::move(*fresh);
    changes_.clear();
    return changed;
}

} // namespace vorlex
