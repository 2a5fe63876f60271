// IniFile's image: the whole text of the profile kept in memory while it stays the same
// version, its headers indexed by name and each section's key lines sorted by name, so that a
// lookup is a hash look-up and a binary search instead of a scan.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "inifile_internal.h"

using namespace vorlex::profile_detail;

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
    // once the pages written before it are on their way out.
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
    image.wholeKeys = {};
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
    image.wholeKeys = {};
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

// The sorted key lines of the section whose header is the given one (every line from it to the
// next header that is not a comment), or with none of the whole text (every line that is not a
// comment, headers too, as a scan of the whole file tests them), listed on first use.
const IniFile::Impl::Image::SectionKeys& IniFile::Impl::keysOf(std::optional<std::size_t> header) {
    Image::SectionKeys& listed = header ? image.sectionKeys[*header] : image.wholeKeys;
    if (listed.listed)
        return listed;
    std::size_t end = image.size;
    reader.pos = 0;
    if (header) {
        reader.pos = image.headers[*header];
        if (*header + 1 < image.headers.size())
            end = image.headers[*header + 1];
    }
    reader.offset = static_cast<std::int64_t>(reader.pos);
    if (header)
        nextLine();
    listKeys(listed, end);
    return listed;
}

// Lists the lines from the reader's place up to end that are not comments into the keys given,
// sorted by the name the matching in force tests.
void IniFile::Impl::listKeys(Image::SectionKeys& listed, std::size_t end) {
    listed.first = static_cast<std::uint32_t>(image.keys.size());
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

// Makes current the line of the section under the given header (with none, of the whole text)
// that a scan of it for the key stops at, through its sorted key lines; false when the scan
// would find none. By prefix, the lines whose names begin with the key are the ones whose text
// does (the key holds neither blanks nor "="); of those, the one met first.
bool IniFile::Impl::seekKey(std::optional<std::size_t> header, const char* key,
                            std::size_t length) {
    const Image::SectionKeys& listed = keysOf(header);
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
