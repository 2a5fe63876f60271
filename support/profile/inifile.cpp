// IniFile itself: the public calls, each handed to the object's state, and the list of edits.
#include "inifile_internal.h"

using namespace vorlex::profile_detail;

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
