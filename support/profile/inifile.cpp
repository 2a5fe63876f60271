// IniFile itself: the public calls, each handed to the object's state, and the list of edits.
#include "inifile_internal.h"

using namespace vorlex::profile_detail;

// The state is made at once, so impl is null only in an object that has been moved from.
IniFile::IniFile() : impl(std::make_unique<Impl>()) {}

// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&& other) noexcept = default;
IniFile& IniFile::operator=(IniFile&& other) noexcept = default;

// An object moved from has no state until it is used again, when it gets a new one.
IniFile::Impl& IniFile::state() {
    // The file name and settings given before the move went with the old state, so they must be
    // given again.
    if (!impl)
        impl = std::make_unique<Impl>();
    return *impl;
}

void IniFile::setFileName(const char* path, const char* extension) {
    state().setFileName(path, extension);
}
int IniFile::open(int create) { return state().open(create); }
void IniFile::close() { state().close(); }
char* IniFile::findSection(const char* name) { return state().findSection(name); }
char* IniFile::findKey(const char* key) { return state().findKey(key); }
const char* IniFile::readString(const char* section, const char* key, const char* defaultValue) {
    return state().readString(section, key, defaultValue);
}
int IniFile::readBool(const char* section, const char* key, int defaultValue) {
    return state().readBool(section, key, defaultValue);
}
std::int32_t IniFile::readLong(const char* section, const char* key, std::int32_t defaultValue) {
    return state().readLong(section, key, defaultValue);
}
std::int16_t IniFile::readInt(const char* section, const char* key, std::int16_t defaultValue) {
    return state().readInt(section, key, defaultValue);
}

// The queries that test impl themselves answer with a default after a move instead of making a
// state.
bool IniFile::lineWasCut() const { return impl && impl->lineCut; }
std::uint64_t IniFile::longLinesRead() const { return impl ? impl->longLinesRead : 0; }
int IniFile::holdsLongLine() { return impl ? impl->holdsLongLine() : -1; }
// The view points into the state's own line, not at a copy, so it holds only until that line
// changes or the state goes.
std::string_view IniFile::valueRead() const {
    return impl ? std::string_view(impl->line, impl->lineLength) : std::string_view();
}
int IniFile::writeString(const char* section, const char* key, const char* value) {
    return state().writeString(section, key, value);
}
int IniFile::writeBool(const char* section, const char* key, int flag) {
    return state().writeBool(section, key, flag);
}
int IniFile::writeLong(const char* section, const char* key, std::int32_t value) {
    return state().writeLong(section, key, value);
}
int IniFile::writeInt(const char* section, const char* key, std::int16_t value) {
    return state().writeInt(section, key, value);
}
std::string IniFile::lastError() const { return impl ? impl->lastError() : std::string(); }
int IniFile::openForReading() { return state().openForReading(); }
void IniFile::setMatching(Matching matching) { state().exact = matching == Matching::exact; }
// With abandon set, a batch that finds a line longer than one piece counts it in longLinesRead and
// stops before anything is written.
void IniFile::setLongLinesAbandon(bool abandon) { state().abandonLongLines = abandon; }
void IniFile::setWholeLines(bool whole) { state().wholeLines = whole; }
std::optional<std::size_t> IniFile::unmetEdit() const { return impl ? impl->unmet : std::nullopt; }
// With asFile a batch ends its added lines as the file's first line end does, or as the platform
// does when the file has none; otherwise bare line feeds become CR LF.
void IniFile::setLineEnds(LineEnds lineEnds) {
    state().keepLineEnds = lineEnds == LineEnds::asFile;
}
int IniFile::forEachSection(const SectionVisitor& visit) { return state().forEachSection(visit); }
// A null section takes in the whole profile, with one set of seen keys for all of it: a key under
// both [a] and [b] is visited only under [a].
int IniFile::forEachKey(const char* section, const KeyVisitor& visit) {
    return state().forEachKey(section, visit);
}
// longLine gets the number of a line, counted from 1, once however many pieces the line is read
// in.
int IniFile::forEachKey(const char* section, const KeyVisitor& visit,
                        const LongLineVisitor& longLine) {
    return state().forEachKey(section, visit, longLine);
}
int IniFile::forEachSectionKey(const SectionVisitor& visitSection, const KeyVisitor& visitKey) {
    return state().forEachSectionKey(visitSection, visitKey);
}
// Entries arrive in runs of at most 1024, and their views end when visit returns, since the run
// and the reader's buffer are used again.
int IniFile::forEachEntry(const EntryVisitor& visit) { return state().forEachEntry(visit); }

int IniFile::apply(const Edits& edits) { return state().apply(edits); }

int IniFile::apply(const Edits& edits, vorlex::CommitOptions& options) {
    Impl& object = state();
    object.commitOptions = &options;
    // Cleared first, so that results of an earlier call never pass for this one's.
    options.changed = false;
    options.diff.clear();
    int done = object.apply(edits);
    // The options belong to the caller, so the state must not keep the pointer past this call.
    object.commitOptions = nullptr;
    return done;
}

// A null section is kept as nullopt, distinct from the section named "".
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
    // Here section must not be null, as a std::string is made from it directly.
    list.push_back({Kind::removeSection, std::string(section), std::string(), std::string()});
}
void IniFile::Edits::setExisting(const char* section, const char* key, const char* value) {
    set(section, key, value);
    // set has just appended the edit, so back() is that one and only its kind changes.
    list.back().kind = Kind::setExisting;
}
void IniFile::Edits::removeAll(const char* section, const char* key) {
    remove(section, key);
    list.back().kind = Kind::removeAll;
}
void IniFile::Edits::renameSection(const char* from, const char* to) {
    // The new name travels in the value's place, and the key stays empty.
    list.push_back({Kind::renameSection, std::string(from), std::string(), to});
}
void IniFile::Edits::renameKey(const char* section, const char* from, const char* to) {
    list.push_back({Kind::renameKey, std::string(section), from, to});
}
