// The change watch on POSIX systems: inotify on Linux, watching the file and, in each
// directory from the root down, the one name the path passes through; nothing elsewhere.
#include "platform/watch.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "native.h"

#if defined(__linux__)
#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#if defined(__linux__)

namespace platform {

namespace {

// What a directory's watch reports: its entries coming, going or renamed, and itself moved
// or removed. Entries with other names are told apart from the path's by the event's name.
constexpr std::uint32_t directoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                          IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// What the file's watch reports: any write, truncation or status change, and itself moved
// or removed.
constexpr std::uint32_t fileEvents =
    IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;

// File systems whose every change passes through this kernel, so that its watch sees them;
// on the others (network and user-space file systems) another machine or process may change
// a file unseen.
bool watchable(const struct statfs& fs) {
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case 0x2fc12fc1: // zfs
    case 0x858458f6: // ramfs
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Counts the forks this process came out of: a watch armed before a fork shares its queue of
// events with the other process, so that each could take the other's, and is not trusted
// after one.
std::atomic<unsigned> forkGeneration{0};
void countFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

// Closing a watch's instance waits for the kernel to retire its marks, a tenth of a
// millisecond and more; an instance whose watches were removed is kept for the next arm
// instead. Instances of an earlier fork generation are the parent's too, and only closed.
struct Idle {
    int fd;
    unsigned generation;
};
std::mutex idleLock;
std::vector<Idle> idle;
constexpr std::size_t idleLimit = 8;

// An instance of this generation with no watches and no events waiting, or -1.
int takeInstance() {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, countFork); });
    unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    for (;;) {
        Idle found{-1, 0};
        {
            std::lock_guard<std::mutex> hold(idleLock);
            if (idle.empty())
                break;
            found = idle.back();
            idle.pop_back();
        }
        if (found.generation != generation) {
            ::close(found.fd);
            continue;
        }
        // The removed watches' last events go before any new watch is set.
        alignas(struct inotify_event) char buffer[4096];
        while (::read(found.fd, buffer, sizeof buffer) > 0) {
        }
        return found.fd;
    }
    return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

// Removes an instance's watches and keeps it for a later arm (closing it when enough are kept).
void giveBack(int fd, unsigned generation, const std::vector<int>& watches) {
    if (generation == forkGeneration.load(std::memory_order_relaxed)) {
        for (int watch : watches)
            ::inotify_rm_watch(fd, watch);
        std::lock_guard<std::mutex> hold(idleLock);
        if (idle.size() < idleLimit) {
            idle.push_back({fd, generation});
            return;
        }
    }
    // After a fork only this process's reference goes: the watches are the other's as well.
    ::close(fd);
}

} // namespace

struct ChangeWatch::Native {
    int fd = -1;
    unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    int fileWatch = -1;
    // Each directory's watch and the one name in it that the path passes through.
    std::vector<std::pair<int, std::string>> entries;
    bool seen = false; // a change was seen: changed() says so until the next arm
    ~Native() {
        if (fd < 0)
            return;
        std::vector<int> watches;
        for (const auto& entry : entries)
            watches.push_back(entry.first);
        if (fileWatch >= 0)
            watches.push_back(fileWatch);
        giveBack(fd, generation, watches);
    }
    // Reads the events waiting; true when one of them may change what the path names.
    bool drain();
};

bool ChangeWatch::Native::drain() {
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return got < 0 && errno != EAGAIN && errno != EINTR;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (event->wd == fileWatch || (event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) != 0)
                return true;
            for (const auto& [watch, name] : entries)
                if (event->wd == watch &&
                    ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0 ||
                     (event->len > 0 && name == event->name)))
                    return true;
        }
    }
}

ChangeWatch::ChangeWatch() noexcept = default;
ChangeWatch::~ChangeWatch() = default;

Error ChangeWatch::arm(const char* path, const File& file) {
    disarm();
    std::string name = systemPath(path);
    if (name.empty() || name.front() != '/')
        return Error(ErrorCode::unsupported, 0);
    int fd = NativeAccess::fd(file);
    struct statfs fs {};
    if (fd < 0 || ::fstatfs(fd, &fs) != 0 || !watchable(fs))
        return Error(ErrorCode::unsupported, 0);
    auto native = std::make_unique<Native>();
    native->fd = takeInstance();
    if (native->fd < 0)
        return posix::lastSystemError();
    // From the root down, each directory is watched before the name in it is looked up, so
    // that whatever the name comes to mean after its lookup is reported.
    std::size_t at = 1;
    std::string directory = "/";
    for (;;) {
        std::size_t slash = name.find('/', at);
        std::string component = name.substr(at, slash - at);
        if (component == "." || component == "..")
            return Error(ErrorCode::unsupported, 0);
        if (!component.empty()) {
            int watch = ::inotify_add_watch(native->fd, directory.c_str(), directoryEvents);
            if (watch < 0)
                return errno == ENOTDIR ? Error(ErrorCode::unsupported, 0)
                                        : posix::lastSystemError();
            native->entries.emplace_back(watch, component);
            directory = name.substr(0, slash);
        }
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    if (native->entries.empty())
        return Error(ErrorCode::unsupported, 0);
    native->fileWatch = ::inotify_add_watch(native->fd, name.c_str(), fileEvents);
    if (native->fileWatch < 0)
        return posix::lastSystemError();
    // The name must be the open file itself, not a link to it nor a file put there since.
    struct stat named {
    }, opened{};
    if (::lstat(name.c_str(), &named) != 0 || ::fstat(fd, &opened) != 0 ||
        !S_ISREG(named.st_mode) || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return Error(ErrorCode::unsupported, 0);
    native_ = std::move(native);
    return {};
}

bool ChangeWatch::changed() noexcept {
    if (!native_ || native_->seen)
        return true;
    if (native_->generation != forkGeneration.load(std::memory_order_relaxed))
        return native_->seen = true;
    int waiting = 0;
    if (::ioctl(native_->fd, FIONREAD, &waiting) != 0 || (waiting > 0 && native_->drain()))
        native_->seen = true;
    return native_->seen;
}

void ChangeWatch::disarm() noexcept { native_.reset(); }

} // namespace platform

#else

#include "no_watch.h"

#endif
