// IniFile's lookups: the scans for a section's header and a key's line, and readString with
// the typed reads on it.
#include <cstring>

#include "inifile_internal.h"
#include "vorlex/support.h"

using namespace vorlex::profile_detail;

char* IniFile::Impl::findSection(const char* name) {
    if (!file.isOpen())
        return nullptr;
    std::size_t length = std::strlen(name);
    while (nextHeader()) {
        const char* p;
        const char* stop;
        currentText(p, stop);
        if (headerIs(std::string_view(p, static_cast<std::size_t>(stop - p)), {name, length},
                     !exact)) {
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
        std::string_view text(p, static_cast<std::size_t>(stop - p));
        bool header = !text.empty() && text[0] == '[';
        if ((sectionScoped != 0 && header) ||
            (!isComment(text) && keyTextIs(text, {key, length}, !exact))) {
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
    std::optional<bool> fromImage = chooseSource();
    if (!fromImage || !locate(section, key, *fromImage))
        return defaultValue;
    return takeValue();
}

// Where a lookup reads: from the image (true) or by a scan of the file (false),
// the file reopened first when its name leads to another file now; none when that fails.
std::optional<bool> IniFile::Impl::chooseSource() {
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
                return std::nullopt;
        }
        if (known) {
            if (image.valid && !image.status.unchanged(now))
                dropImage();
            // The first lookup scans the file, with memory that does not grow with it; any
            // further lookup, of the same key too, loads the image, which serves while the file
            // stays the same.
            if (image.valid)
                fromImage = true;
            else if (lookups > 0)
                fromImage = loadImage(now);
        }
    }
    ++lookups;
    return fromImage;
}

// Puts the key's line into line, as the scan of the file (or of the image) from its start
// that a lookup stands for would find it, through the image's indexes where they can tell;
// false when there is none.
bool IniFile::Impl::locate(const char* section, const char* key, bool fromImage) {
    copyLines = 0;
    sectionScoped = section != nullptr ? 1 : 0;
    stoppedAtHeader = 0;
    std::size_t keyLength = 0;
    if (fromImage && section == nullptr && indexedKey(key, keyLength)) {
        // A key of the whole file found through the image's list of all its lines.
        rewind(true);
        if (image.exactNames != exact)
            indexHeaders();
        if (!seekKey(std::nullopt, key, keyLength))
            return false;
        holdCurrent();
        return true;
    }
    if (fromImage && section != nullptr && indexedKey(key, keyLength) &&
        ((image.lastValid && image.exactNames == exact &&
          std::strcmp(image.lastName.c_str(), section) == 0) ||
         exact || std::strpbrk(section, "]\n") == nullptr)) {
        // A section's key found through the image's indexes, where a scan would stop.
        rewind(true);
        std::optional<std::size_t> header = sectionIndex(section);
        if (!header || !seekKey(header, key, keyLength))
            return false;
        holdCurrent();
        return true;
    }
    rewind(fromImage);
    if (section != nullptr && (fromImage ? !seekSection(section) : findSection(section) == nullptr))
        return false;
    return findKey(key) != nullptr;
}

// Turns the key line held in line into its value, in place: after its first "=" and the
// white space that follows it, without its line end; empty for a line without "=".
const char* IniFile::Impl::takeValue() {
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
