// IniFile: one profile file of section headers, key lines and comments, read and rewritten
// line by line. Nothing of the file is kept in memory: every lookup scans it from its start.
//
// On disk a line ends with CR LF; reading drops every CR, stops at Ctrl-Z and delivers lines
// in pieces of at most 1023 characters. A write copies the profile into a fresh temporary file
// beside it, makes that durable and renames it over the profile, so that the profile is always
// either the old or the new one, whole; writers of one profile take turns through a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "platform/profile.h"

class IniFile {
public:
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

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

private:
    // The profile's text as the scans see it: read in large blocks, cut at the first Ctrl-Z,
    // carriage returns dropped except those before a line feed, handed out one line (or
    // 1023-character piece) at a time.
    struct Reader {
        std::unique_ptr<char[]> buffer;
        std::size_t pos = 0;
        std::size_t end = 0;
        std::int64_t offset = 0; // text offset of the next line
        bool atEnd = false;      // nothing more comes from the file
        bool failed = false;     // a read error ended the data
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
    bool refreshIfReplaced();
    void rewind();
    bool refill();
    bool nextLine();
    void holdCurrent();
    void passOver();
    void skipTo(const char* lineStart);
    void put(const char* data, std::size_t size);
    void putLine(const char* data, std::size_t size);
    void beginOwnLine();
    bool flushWriter();
    void copyRest();
    int rewrite(const char* section, const char* key, const char* value);

    std::string fileName;
    char line[1024];
    int stoppedAtHeader = 0;
    int copyLines = 0;
    int sectionScoped = 1;

    platform::File file;     // the profile, open while the object has a file
    platform::File tempFile; // the temporary copy, open only inside a write
    platform::FileStatus fileStatus;
    bool readOnlyAccess = false; // opened for reading only: writes return 0
    Reader reader;
    Writer writer;
    // The line most recently read, still in the reader's buffer: its text and length, and
    // whether a byte order mark that began the file was passed over before it.
    const char* current = nullptr;
    std::size_t currentLength = 0;
    bool currentHasCr = false; // its line end is CR LF
    bool currentHasMark = false;
};
