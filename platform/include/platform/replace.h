// Rewriting a file that others read and write: the writers' lock that makes writers of one
// file take turns, and the durable atomic replacement of its content through a temporary copy.
//
// A writer takes the WriterLock of the file, starts a Replacement, writes the new content into
// the Replacement's file and commits it; readers need neither and always see the old or the
// new file whole. Both follow symbolic links: the file a chain of links ends at is locked and
// replaced, and the links stay as they are.
//
// How each system keeps the contract (for its implementer):
// - POSIX: the lock is flock on a descriptor of the file itself; the temporary is created with
//   O_EXCL | O_NOFOLLOW, flocked while it lives, fsync'd, renamed over the file and the
//   directory fsync'd. A backup is a hard link of the old file under a temporary's name (a
//   copy where the file system has no hard links), renamed over the backup's name, the
//   directory fsync'd before the new file's rename.
// - Windows: the lock is LockFileEx on a byte range beyond any data (so that readers are never
//   refused), through a handle opened with read, write and delete sharing, which lets the
//   file be replaced while the lock is held; the temporary is opened without delete sharing
//   (so that no other writer can remove it while it lives), made durable with
//   FlushFileBuffers and put in place with ReplaceFileW or MoveFileExW (replace existing, write
//   through), for which its handle may be closed first; directories need no flush. A backup
//   is a copy of the old file under a temporary's name, flushed and moved over the backup's
//   name, writing through, before the new file's rename.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform {

// The exclusive lock that writers of one file take in turn, held while the object lives.
// Readers never take it and are never held up by it. The lock belongs to the file, not the
// name: a writer that waited while another replaced the file takes the lock of the new one.
class WriterLock {
public:
    WriterLock();
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Waits its turn for the lock of the file that path names now, for at most limit (there is
    // no cap on attempts); then the lock is held. ErrorCode::timedOut when the bound passed,
    // notFound when the file is gone, notRegular when it is no regular file, linkLoop, or the
    // system's reason for a file that cannot be opened.
    [[nodiscard]] Error acquire(const char* path, std::chrono::milliseconds limit);
    // Gives the lock back (also done by the destructor).
    void release();
    bool held() const;

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

// One replacement of a file's content, abandoned (its temporary removed, the file untouched)
// unless committed; so any failure, or an exception, leaves the file as it was.
//
// The temporary lies beside the file, named ".NAME.vorlex-XXXXXXXXXXXX.tmp" (NAME the file's
// name, cut to 200 bytes; X random hexadecimal digits), a form no user names a file by, so no
// user file is ever taken for one. It is created exclusively and never through a link.
class Replacement {
public:
    Replacement();
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Starts replacing the file at path (the final target when path is a symbolic link; it
    // may be missing, and the commit then creates it): removes the temporaries that earlier
    // writers of this file left behind (killed, say) and that no live writer holds, and
    // creates a fresh temporary carrying the file's permissions and, as far as the process
    // may give it, its owner. Errors: notRegular when the file exists and is no regular file,
    // linkLoop, or the system's reason (accessDenied, noSpace, ...). Call it holding the file's
    // WriterLock when the file exists.
    [[nodiscard]] Error begin(const char* path);
    // True between a successful begin and the end of commit or abandon.
    bool active() const;
    // The temporary, open for writing, where the new content goes; only while active.
    File& file();
    // The file being replaced, links resolved.
    const std::string& target() const;

    // Makes the temporary durable and puts it in the file's place in one atomic step, then
    // makes that step durable. An error with replaced() false: the file is as it was and the
    // temporary is gone. An error with replaced() true: the new content is in place but the
    // last step, making the rename itself durable (or closing the temporary), failed, so a
    // crash might still bring the old file back; the caller should tell the user.
    [[nodiscard]] Error commit();
    // The same, keeping the file's old content first, when the file exists and the suffix is
    // not empty, as the file named target() followed by the suffix ("FILE~" for "~"), which
    // it replaces: the old bytes reach a temporary beside the file (a second name of the old
    // file where the system gives one, else a copy carrying its permissions), which is made
    // durable and renamed into the backup's place, and that rename is made durable, before
    // the new content takes the file's place. An error with replaced() false: the file and
    // the backup are as they were (or, when making the backup's rename durable failed, the
    // backup holds the old content already) and the temporaries are gone.
    [[nodiscard]] Error commit(const std::string& backupSuffix);
    // True once commit has put the new content in place.
    bool replaced() const;
    // Removes the temporary and leaves the file as it was; nothing when not active.
    void abandon();

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

} // namespace platform
