// File-system services in the terms the support library states its rules in: attribute bits,
// wildcard directory searches, a rename that never replaces, the current directory, and a
// plain file handle. Each operating system has one implementation; nothing of it shows here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Attribute bits of a directory entry.
enum Attribute : unsigned {
    attrReadOnly = 0x01,
    attrHidden = 0x02,
    attrSystem = 0x04,
    attrVolume = 0x08,
    attrDirectory = 0x10,
    attrArchive = 0x20,
};

// The name the operating system is given for a path written with either separator.
std::string systemPath(std::string_view path);

// Reads the attribute set of an existing entry; false when the entry cannot be examined.
bool getAttributes(const char* path, unsigned& attributes);

// Sets or clears the read-only attribute, leaving every other attribute as it is.
bool setReadOnly(const char* path, bool readOnly);

// True when both paths name one and the same existing file.
bool sameFile(const char* first, const char* second);

// Deletes one file (never a directory); 0 on success, -1 on failure.
int removeFile(const char* path);

// Gives a file a new name, failing rather than replacing an existing target; 0 or -1.
int renameNoReplace(const char* from, const char* to);

// Gives a file a new name in one atomic step, replacing an existing target; 0 or -1.
int renameReplace(const char* from, const char* to);

// The process's current directory as a full path, or an empty text when it cannot be read.
std::string currentDirectory();

// Makes a directory current; false when it cannot.
bool changeDirectory(const char* path);

// One entry reported by a directory search.
struct DirEntry {
    std::string name;        // the entry's name within its directory
    unsigned attributes = 0; // its attribute set
    std::int64_t size = 0;   // its size in bytes (0 for a directory)
};

// A wildcard directory search: reports each entry of the pattern's directory whose name matches
// the pattern's last component ("*" any run, "?" one character, "*.*" every name) and whose
// hidden, system and directory attributes all lie within the given set.
class DirSearch {
public:
    DirSearch(const char* pattern, unsigned attributeSet);
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    // Fills the next matching entry; false when there is no further one.
    bool next(DirEntry& entry);

    // The directory the search reads, in the form the pattern wrote it, ending in a separator,
    // or empty for the current directory: joined with an entry's name it names that entry.
    const std::string& directory() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// True when a name matches a wildcard pattern by the rules of DirSearch.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// An open file of the operating system, unbuffered, closed when the object ends.
class File {
public:
    enum Mode : unsigned {
        forRead = 0x01,   // open for reading
        forWrite = 0x02,  // open for writing
        create = 0x04,    // create the file when it is missing
        truncate = 0x08,  // empty an existing file
        append = 0x10,    // every write goes to the end
        exclusive = 0x20, // with create: fail when the name exists (a link included)
        noFollow = 0x40,  // fail when the last component is a symbolic link
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a path with a set of Mode bits; a new file gets the given permission bits.
    bool open(const char* path, unsigned mode, unsigned permissions = 0666);
    bool isOpen() const { return handle_ >= 0; }

    // Reads up to size bytes: the count read, 0 at the end, -1 on error.
    std::ptrdiff_t read(void* buffer, std::size_t size);
    // Writes all size bytes; false on any error (a full disk included).
    bool writeAll(const void* data, std::size_t size);
    // Moves to the start.
    bool rewind();
    // Makes the file's data durable.
    bool sync();
    // The file's size in bytes, or -1.
    std::int64_t size() const;
    // The file's permission bits, or -1.
    int permissions() const;
    // Sets the file's permission bits.
    bool setPermissions(unsigned permissions);
    // Takes an advisory lock on the whole file, waiting for it; exclusive or shared.
    bool lock(bool exclusiveLock);
    // Closes the file; false when the system reports an error on closing.
    bool close();

    // Copies everything from source's position to its end onto this file, in the system's
    // fastest way, with bounded memory; false on a read or write error.
    bool copyFrom(File& source);

private:
    std::intptr_t handle_ = -1;
};

// Makes the directory entries of a file's directory durable (after a create or rename).
bool syncDirectoryOf(const char* path);

} // namespace platform
