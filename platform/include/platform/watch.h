// A watch that tells, at the cost of one cheap question to the system, whether a file or the
// name that leads to it may have changed since the watch was armed: what lets a reader serve
// many lookups from memory and still never give a stale answer.
#pragma once

#include <memory>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform {

class ChangeWatch {
public:
    ChangeWatch() noexcept;
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Watches the open file and every directory entry on the way to it from the root (a
    // relative path from the current directory as it is now, and a change of the current
    // directory that makes it name another file; through every symbolic link the
    // path meets, each link's own entry and its target's), and the table of mounts, so that any
    // later change to the file (written, truncated, written through a shared mapping once the
    // mapping is synced, its status changed), to what path names (the file or any directory on
    // its way replaced, renamed or removed, a link changed, anything mounted or unmounted) is
    // seen, in this process and in a child of any kind of fork, which finds the watch changed.
    // Content read from the file after arm succeeds is current until changed() says otherwise.
    // Fails, with nothing watched, where the system cannot keep such a watch exactly:
    // ErrorCode::unsupported when the system has none or the file system's changes may come
    // from elsewhere (network and user-space file systems), or when path does not name file
    // itself (the path changed since file was opened); the system's reason when a watch cannot
    // be set up (too many watches or instances, say). Arming again first lets go of what was
    // watched.
    [[nodiscard]] Error arm(const char* path, const File& file);

    // False only when nothing watched can have changed since arm; true when something may
    // have, and always once it has said so, until the next arm; true when nothing is armed.
    [[nodiscard]] bool changed() noexcept;

    // Lets go of the watch; changed() then says true.
    void disarm() noexcept;

    // Whether a watch is armed (it may have seen a change).
    bool armed() const noexcept { return native_ != nullptr; }

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace platform
