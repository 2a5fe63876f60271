// File-system services in the terms the support library states its rules in: attribute bits,
// wildcard directory searches, a rename that never replaces, the current directory, file
// identity and a plain file handle. Each operating system has one implementation; nothing of
// it shows here. Legacy routines keep their results (0 or -1, true or false); the newer ones
// give an Error (error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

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

// True when the path starts from a root rather than from the current directory: a leading
// separator, or where drive letters are real (Windows) a drive letter and a separator.
bool isAbsolutePath(std::string_view path);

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

// What tells one file from another whatever its names, and what shows that it changed. The
// numbers are the system's own and mean nothing beyond comparing two identities.
struct FileIdentity {
    std::uint64_t device = 0;  // the file system that holds the file
    std::uint64_t file = 0;    // the file within it (inode, file index)
    std::int64_t size = 0;     // in bytes
    std::int64_t modified = 0; // last modification, in nanoseconds of the system's clock
    // Last change of the file's content or status (a rename, a new owner, a time set back), in
    // nanoseconds; the modification time where the system keeps no such time.
    std::int64_t changed = 0;
    bool regular = false; // a plain file, not a directory, device, FIFO or the like

    // Both name one and the same file (which may have changed in between).
    bool sameFile(const FileIdentity& other) const {
        return device == other.device && file == other.file;
    }
    // The same file, of the same size, modification time and change time: nothing seen
    // changed it.
    bool unchanged(const FileIdentity& other) const {
        return sameFile(other) && size == other.size && modified == other.modified &&
               changed == other.changed;
    }
};

// The identity of the file a path names, following symbolic links. ErrorCode::notFound when
// nothing is there (a dangling link included), linkLoop for a loop of links, else the system's
// reason.
[[nodiscard]] Error identityOf(const char* path, FileIdentity& identity);

// An open file of the operating system, unbuffered, closed when the object ends.
class File {
public:
    enum Mode : unsigned {
        forRead = 0x01,     // open for reading
        forWrite = 0x02,    // open for writing
        create = 0x04,      // create the file when it is missing (through a link: its target)
        truncate = 0x08,    // empty an existing file
        append = 0x10,      // every write goes to the end
        exclusive = 0x20,   // with create: fail when the name exists (a link included)
        noFollow = 0x40,    // fail when the last component is a symbolic link
        regularOnly = 0x80, // fail with ErrorCode::notRegular unless the file (a link's
                            // target) is a regular file; a FIFO or device is never waited on
                            // nor read, not even opened where the system can tell beforehand
    };

    File();
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a path with a set of Mode bits, closing what was open before; true when open. A
    // created file gets the permissions the system gives a user's new file. On failure the
    // reason goes to *reason when given (ErrorCode::notFound, linkLoop, notRegular, ...). A
    // directory is never opened (notRegular). When opened is given, the identity of the file
    // opened goes there, as the open found it (what identity() would give just after, without
    // asking the system again).
    [[nodiscard]] bool open(const char* path, unsigned mode, Error* reason = nullptr,
                            FileIdentity* opened = nullptr);
    bool isOpen() const;

    // Reads up to size bytes: the count read, 0 at the end, -1 on error.
    std::ptrdiff_t read(void* buffer, std::size_t size);
    // Reads up to size bytes from the given offset, leaving the position where read and
    // writeAll go on as it was: the count read, 0 at or past the end, -1 on error.
    std::ptrdiff_t readAt(std::int64_t offset, void* buffer, std::size_t size);
    // Writes all size bytes; false on any error (a full disk included).
    [[nodiscard]] bool writeAll(const void* data, std::size_t size);
    // Moves to the start.
    bool rewind();
    // Makes the file's data durable.
    [[nodiscard]] bool sync();
    // Asks the system to start putting the data written to the given byte range on the disk
    // now, without waiting, so that a later sync has less left to wait for. Only a hint: it
    // makes nothing durable and reports nothing (a write error shows in sync), and where the
    // system has no such call it does nothing.
    void startSync(std::int64_t offset, std::int64_t length);
    // Makes every page of the file written so far through a shared mapping (by anyone) one
    // whose next write through the mapping moves the file's times, as a write does that finds
    // its page on its way to the disk or written out: starts the write-out of the file's dirty
    // pages without waiting for the disk, and waits for it only where a page may be left that
    // such a start passes over (one already being written out and written to again since) or
    // the system cannot tell. Makes nothing durable and reports nothing; where the system
    // needs no such thing, does nothing.
    void writeOutPages();
    // The file's size in bytes, or -1.
    std::int64_t size() const;
    // The identity of the open file itself, whatever its names now refer to.
    [[nodiscard]] Error identity(FileIdentity& identity) const;
    // Closes the file; false when the system reports an error on closing. Closing a closed
    // file does nothing and gives true.
    bool close();

    // Copies everything from source's position to its end onto this file, in the system's
    // fastest way, with bounded memory; false on a read or write error.
    [[nodiscard]] bool copyFrom(File& source);

    // The last error of read, writeAll, rewind, sync or close on this object.
    Error lastError() const;

    struct Native; // the system's handle and the last error, defined by each implementation

private:
    friend struct NativeAccess;
    std::unique_ptr<Native> native_;
};

// Makes the directory entries of a file's directory durable (after a create or rename); true
// also where the system needs no such step.
bool syncDirectoryOf(const char* path);

} // namespace platform
