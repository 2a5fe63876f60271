// IniFile: one profile file of section headers, key lines and comments, read and rewritten
// line by line. Nothing of the file is kept in memory: every lookup scans it from its start.
//
// On disk a line ends with CR LF; reading drops every CR, stops at Ctrl-Z and delivers lines
// in pieces of at most 1023 characters. A write copies the profile into a fresh temporary file
// beside it, makes that durable and renames it over the profile, so that the profile is always
// either the old or the new one, whole; writers of one profile take turns through a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
    // True when the line that the last lookup found was longer than the 1023 characters a
    // lookup delivers, so that the text it gave (a value too) is only the line's first piece.
    bool lineWasCut() const;

    // Sets the key (a null value removes it) by rewriting the profile; 1 when done, else 0.
    int writeString(const char* section, const char* key, const char* value);
    int writeBool(const char* section, const char* key, int flag);
    int writeLong(const char* section, const char* key, std::int32_t value);
    int writeInt(const char* section, const char* key, std::int16_t value);

    // The system's reason, in its words, for the last open or write that failed ("Not a
    // regular file", "No space left on device", ...); after a write that succeeded, a warning
    // that its change is in place but might not survive a crash; empty when there was none.
    std::string lastError() const;

private:
    class Impl; // the profile's streams, buffers and scan state
    std::unique_ptr<Impl> impl;
};
