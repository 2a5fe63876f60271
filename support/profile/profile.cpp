// Profile: loading and parsing a snapshot, the lookups and enumerations it answers from
// memory, and refresh.
#include <cstring>

#include "profile_internal.h"

namespace vorlex {

using profile_detail::Snapshot;

namespace profile_detail {

// The buffer that comes back has at least one byte beyond size, since a full buffer is enlarged
// before the next read. With missingIsEmpty, a file that isn't there gives size 0 and an empty
// identity; other failures to open or read end in throwIo.
std::unique_ptr<char[]> readFile(const std::string& path, std::size_t& size,
                                 platform::FileIdentity& identity, bool missingIsEmpty) {
    platform::File file;
    platform::Error reason;
    // The identity is taken before the bytes, by the open itself: a change while they are
    // read shows later.
    if (!file.open(path.c_str(), platform::File::forRead | platform::File::regularOnly, &reason,
                   &identity)) {
        if (missingIsEmpty && reason.code() == platform::ErrorCode::notFound) {
            size = 0;
            identity = {};
            return std::unique_ptr<char[]>(new char[1]);
        }
        throwIo(path, "read the profile", reason.systemCode(), reason.message());
    }
    std::size_t room = identity.size > 0 ? static_cast<std::size_t>(identity.size) : 0;
    // Kept apart from room, which changes when the buffer grows. When the identity gives size 0,
    // the check after the read can't stop the loop, as size is then at least 1, so such a file is
    // read until read returns 0.
    const std::size_t expected = room;
    std::unique_ptr<char[]> data(new char[room + 1]);
    size = 0;
    for (;;) {
        // With an identity size of 100 the buffer has 101 bytes. A read that returns 100 ends the
        // loop; one that returns 101 proves growth, so the buffer becomes 202 bytes and room 201.
        if (size == room + 1) {
            // The file grew while it was read: on with a larger buffer.
            std::size_t larger = (room + 1) * 2;
            std::unique_ptr<char[]> more(new char[larger]);
            std::memcpy(more.get(), data.get(), size);
            data = std::move(more);
            room = larger - 1;
        }
        // Asks for the spare byte too, which is how growth is noticed. A short read just goes
        // round again from the new size.
        std::ptrdiff_t got = file.read(data.get() + size, room + 1 - size);
        if (got < 0) {
            platform::Error failed = file.lastError();
            throwIo(path, "read the profile", failed.systemCode(), failed.message());
        }
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
        // As many bytes as the identity says: what changed after it was taken shows in the
        // identity later, so the read that would find the end is not needed.
        if (size == expected)
            break;
    }
    return data;
}

} // namespace profile_detail

namespace {

// Path and identity are stored with the parsed data because refresh needs both to compare and
// reload. In strict mode the first recorded problem is thrown and the new snapshot is freed;
// otherwise the problems stay readable through problems().
std::unique_ptr<Snapshot> loadSnapshot(const std::string& path, const ProfileOptions& options) {
    std::size_t size = 0;
    platform::FileIdentity identity;
    std::unique_ptr<char[]> data =
        profile_detail::readFile(path, size, identity, options.missingIsEmpty);
    std::unique_ptr<Snapshot> snapshot =
        profile_detail::makeSnapshot(std::move(data), size, options);
    snapshot->path = path;
    snapshot->fromFile = true;
    snapshot->identity = identity;
    if (options.strict && !snapshot->problems.empty())
        profile_detail::throwSyntax(path, snapshot->problems.front());
    return snapshot;
}

} // namespace

Profile::Profile(std::unique_ptr<Snapshot> snapshot) : snapshot_(std::move(snapshot)) {}
// Moving hands over the snapshot pointer, so Sections and Edits made earlier still point at the
// same Snapshot. The source is left without one and must be assigned to before its other methods
// are called, as they dereference snapshot_ unchecked.
Profile::Profile(Profile&& other) noexcept = default;
Profile& Profile::operator=(Profile&& other) noexcept = default;
Profile::~Profile() = default;

Profile Profile::load(const std::string& path, const ProfileOptions& options) {
    return Profile(loadSnapshot(path, options));
}

// Copies the text, so the caller's buffer may go away afterwards. The copy has one spare byte,
// like the buffer readFile returns.
Profile Profile::parse(std::string_view text, const ProfileOptions& options) {
    std::unique_ptr<char[]> data(new char[text.size() + 1]);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!text.empty())
        std::memcpy(data.get(), text.data(), text.size());
    std::unique_ptr<Snapshot> snapshot =
        profile_detail::makeSnapshot(std::move(data), text.size(), options);
    if (options.strict && !snapshot->problems.empty())
        profile_detail::throwSyntax("", snapshot->problems.front());
    return Profile(std::move(snapshot));
}

std::optional<Profile::Found> Profile::find(std::string_view section, std::string_view key) const {
    const profile_detail::EntryRecord* entry = snapshot_->lookup(section, key);
    if (entry == nullptr)
        return std::nullopt;
    return Found{snapshot_->entryValue(*entry), entry->line};
}

// A key that is present with an empty value gives an empty view, not nullopt. The view owns
// nothing: copy the value if it must outlast this Profile or a refresh that reloads.
std::optional<std::string_view> Profile::get(std::string_view section, std::string_view key) const {
    if (std::optional<Found> found = find(section, key))
        return found->value;
    return std::nullopt;
}

// With rules set, lookupAll decides what matches. Without them, only the one section that
// findSection returns is searched, from its first match on: for entries a=1, b=2, a=3 the key a
// gives 1 and 3, in entry order.
std::vector<std::string_view> Profile::getAll(std::string_view section,
                                              std::string_view key) const {
    std::vector<std::string_view> values;
    if (snapshot_->rules != nullptr) {
        for (const profile_detail::EntryRecord* entry : snapshot_->lookupAll(section, key))
            values.push_back(snapshot_->entryValue(*entry));
        return values;
    }
    std::size_t s = snapshot_->findSection(section);
    // findEntry is called only with a real section index; a missing section passes notFound on and
    // gives an empty result.
    std::size_t first =
        s != profile_detail::notFound ? snapshot_->findEntry(s, key) : profile_detail::notFound;
    if (first == profile_detail::notFound)
        return values;
    const profile_detail::SectionRecord& record = snapshot_->sections[s];
    bool prefix = snapshot_->options.prefixMatching;
    for (std::size_t e = first; e < record.endEntry; ++e) {
        const profile_detail::EntryRecord& entry = snapshot_->entries[e];
        // Prefix matching compares against the entry's text from keyAt to its end, not against the
        // key alone as the exact comparison does.
        if (prefix ? profile_detail::startsNoCase(snapshot_->view(entry.keyAt, entry.end), key)
                   : profile_detail::sameNoCase(snapshot_->keyOf(entry), key))
            values.push_back(snapshot_->entryValue(entry));
    }
    return values;
}

Sections Profile::sections() const { return Sections(snapshot_.get()); }

const std::vector<Problem>& Profile::problems() const { return snapshot_->problems; }

std::string Profile::text() const { return std::string(snapshot_->raw.get(), snapshot_->rawSize); }

const std::string& Profile::file() const { return snapshot_->path; }

// Returns true only when the data was replaced. Section objects and iterators keep plain indexes
// into the snapshot, so after a reload they may name other entries or none; get them anew.
bool Profile::refresh() {
    if (!snapshot_->fromFile)
        return false;
    platform::FileIdentity now;
    if (platform::Error failed = platform::identityOf(snapshot_->path.c_str(), now)) {
        // A missing file read as empty has the empty identity a load gives it: unchanged when
        // it was missing then too.
        if (!snapshot_->options.missingIsEmpty || failed.code() != platform::ErrorCode::notFound)
            profile_detail::throwIo(snapshot_->path, "read the profile", failed.systemCode(),
                                    failed.message());
        now = {};
    }
    if (now.unchanged(snapshot_->identity))
        return false;
    // The load finishes before anything is replaced, so if it throws, for instance on a strict
    // syntax problem, the old snapshot stays as it was.
    std::unique_ptr<Snapshot> fresh = loadSnapshot(snapshot_->path, snapshot_->options);
    // The state is replaced in place, so that Edits made before still refer to it.
    *snapshot_ = std::move(*fresh);
    return true;
}

Edit Profile::edit() { return Edit(snapshot_.get()); }

std::size_t Sections::size() const { return snapshot_->sections.size(); }

std::string_view Section::name() const { return snapshot_->nameOf(snapshot_->sections[index_]); }
std::size_t Section::line() const { return snapshot_->sections[index_].line; }
bool Section::first() const { return snapshot_->sections[index_].first; }
// A section is the half-open range from firstEntry to endEntry in the entries vector that all
// sections share: 3 and 5 mean entries 3 and 4, size 2. Equal bounds mean an empty section.
Section::Iterator Section::begin() const {
    return Iterator(snapshot_, snapshot_->sections[index_].firstEntry);
}
Section::Iterator Section::end() const {
    return Iterator(snapshot_, snapshot_->sections[index_].endEntry);
}
std::size_t Section::size() const {
    const profile_detail::SectionRecord& s = snapshot_->sections[index_];
    return s.endEntry - s.firstEntry;
}

// Lists the entries of all sections in one vector, without saying which section each belongs to.
// Each Entry is built from the same fields as in Section::Iterator::operator*, so a change to one
// belongs in the other.
std::vector<Entry> Profile::entries() const {
    std::vector<Entry> all;
    all.reserve(snapshot_->entries.size());
    for (const profile_detail::EntryRecord& e : snapshot_->entries)
        all.push_back(Entry{snapshot_->keyOf(e), snapshot_->entryValue(e), e.line,
                            snapshot_->lineOf(e), snapshot_->lastLineOf(e)});
    return all;
}

// Builds a new Entry at each dereference, so there is no stored element to refer to. at_ isn't
// checked, so the end iterator must not be dereferenced.
Entry Section::Iterator::operator*() const {
    const profile_detail::EntryRecord& e = snapshot_->entries[at_];
    return Entry{snapshot_->keyOf(e), snapshot_->entryValue(e), e.line, snapshot_->lineOf(e),
                 snapshot_->lastLineOf(e)};
}

} // namespace vorlex
