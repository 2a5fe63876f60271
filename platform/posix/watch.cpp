// The change watch on POSIX systems, on Linux: inotify on the file and, in each directory from
// the root down, on the one name the path (and every link it meets) passes through; the table
// of mounts; and the file's own status, which a write through a mapping changes unseen by
// inotify. Nothing elsewhere.
#include "platform/watch.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "native.h"

#if defined(__linux__)
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
// after one. The fork handlers count the forks of the C library; a child made without them
// (by clone, say) is told by a page the system empties in every child, whose mark this
// process sets: found empty, it means a fork that nothing counted.
std::atomic<unsigned> forkGeneration{0};
void countFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

std::atomic<unsigned>* forkMark() {
    static std::atomic<unsigned>* mark = [] {
        ::pthread_atfork(nullptr, nullptr, countFork);
        long size = ::sysconf(_SC_PAGESIZE);
        void* page = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return static_cast<std::atomic<unsigned>*>(nullptr);
        if (::madvise(page, static_cast<std::size_t>(size), MADV_WIPEONFORK) != 0) {
            ::munmap(page, static_cast<std::size_t>(size));
            return static_cast<std::atomic<unsigned>*>(nullptr);
        }
        auto* set = new (page) std::atomic<unsigned>(1);
        return set;
    }();
    return mark;
}

// The fork generation of this process, counting a fork the handlers did not see; false where
// such a fork could not be told (the system cannot empty a page in a child).
bool currentGeneration(unsigned& generation) {
    std::atomic<unsigned>* mark = forkMark();
    if (mark == nullptr)
        return false;
    unsigned expected = 0;
    if (mark->load(std::memory_order_relaxed) == 0 && mark->compare_exchange_strong(expected, 1))
        countFork();
    generation = forkGeneration.load(std::memory_order_relaxed);
    return true;
}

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

// An instance of generation with no watches and no events waiting, or -1.
int takeInstance(unsigned generation) {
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

// What of a file's status any change to it moves: which file it is, its size and its times.
struct Status {
    dev_t device;
    ino_t file;
    off_t size;
    struct timespec modified;
    struct timespec changed;
    bool operator==(const Status& other) const {
        return device == other.device && file == other.file && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};
Status statusOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The longest chain of symbolic links a path is followed through, as the system's own lookup.
constexpr int linkLimit = 40;

} // namespace

struct ChangeWatch::Native {
    int fd = -1;
    unsigned generation = 0;
    int fileWatch = -1;
    int mounts = -1; // the table of mounts, which tells when any mount comes or goes
    int file = -1;   // the watched file, open while the watch is armed
    // A relative path as given: what it names depends on the current directory, which no
    // event reports changing, so that its status is asked through the name itself.
    std::string relative;
    Status status{}; // its status when armed
    // Each directory's watch and the one name in it that the path passes through.
    std::vector<std::pair<int, std::string>> entries;
    bool seen = false; // a change was seen: changed() says so until the next arm
    ~Native() {
        if (mounts >= 0)
            ::close(mounts);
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
    // Watches each directory on the way to the path, following its links; the system's reason
    // or ErrorCode::unsupported when that cannot be done, else the file's name at its end.
    Error watchPath(const std::string& path, std::string& final);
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

Error ChangeWatch::Native::watchPath(const std::string& path, std::string& final) {
    // The steps still to take, the next last; a link's target is put in place of its name.
    std::vector<std::string> steps;
    auto push = [&steps](const std::string& text) {
        std::size_t end = text.size();
        for (;;) {
            std::size_t slash = end == 0 ? std::string::npos : text.rfind('/', end - 1);
            std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
            if (end > begin)
                steps.push_back(text.substr(begin, end - begin));
            if (slash == std::string::npos)
                break;
            end = slash;
        }
    };
    push(path);
    // The directory reached so far, a path without links, "/" or ending in no slash.
    std::string directory = "/";
    int links = 0;
    while (!steps.empty()) {
        std::string step = std::move(steps.back());
        steps.pop_back();
        if (step == ".")
            continue;
        if (step == "..") {
            // The directory has no link on its way, so its parent is the one its name shows,
            // and was watched on the way down.
            std::size_t slash = directory.rfind('/');
            directory.resize(slash == 0 ? 1 : slash);
            continue;
        }
        // Each directory is watched before the name in it is looked up, so that whatever the
        // name comes to mean after its lookup is reported.
        int watch = ::inotify_add_watch(fd, directory.c_str(), directoryEvents);
        if (watch < 0)
            return errno == ENOTDIR ? Error(ErrorCode::unsupported, 0) : posix::lastSystemError();
        entries.emplace_back(watch, step);
        std::string next = directory;
        if (next.size() > 1)
            next.push_back('/');
        next.append(step);
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0)
            return posix::lastSystemError();
        if (S_ISLNK(st.st_mode)) {
            // A link never changes in place: another in its place is an event of its directory.
            char target[PATH_MAX];
            ssize_t length = ::readlink(next.c_str(), target, sizeof target);
            if (++links > linkLimit || length <= 0 || length == static_cast<ssize_t>(sizeof target))
                return Error(ErrorCode::unsupported, 0);
            std::string text(target, static_cast<std::size_t>(length));
            if (text.front() == '/')
                directory.assign(1, '/');
            push(text);
            continue;
        }
        if (steps.empty()) {
            final = next;
            return {};
        }
        directory = next;
    }
    return Error(ErrorCode::unsupported, 0);
}

ChangeWatch::ChangeWatch() noexcept = default;
ChangeWatch::~ChangeWatch() = default;

Error ChangeWatch::arm(const char* path, const File& file) {
    disarm();
    std::string name = systemPath(path);
    if (name.empty())
        return Error(ErrorCode::unsupported, 0);
    std::string relative;
    if (name.front() != '/') {
        relative = name;
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr)
            return posix::lastSystemError();
        name = std::string(here) + "/" + name;
    }
    int fd = NativeAccess::fd(file);
    struct statfs fs {};
    if (fd < 0 || ::fstatfs(fd, &fs) != 0 || !watchable(fs))
        return Error(ErrorCode::unsupported, 0);
    auto native = std::make_unique<Native>();
    if (!currentGeneration(native->generation))
        return Error(ErrorCode::unsupported, 0);
    native->fd = takeInstance(native->generation);
    if (native->fd < 0)
        return posix::lastSystemError();
    // Opened before the path is looked up, so that any mount after the lookup is reported.
    native->mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (native->mounts < 0)
        return posix::lastSystemError();
    std::string final;
    if (Error failed = native->watchPath(name, final))
        return failed;
    native->fileWatch = ::inotify_add_watch(native->fd, final.c_str(), fileEvents);
    if (native->fileWatch < 0)
        return posix::lastSystemError();
    // The name must lead to the open file itself, not to a file put there since.
    struct stat named {
    }, opened{};
    if (::lstat(final.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return Error(ErrorCode::unsupported, 0);
    // A write through a shared mapping changes the file's times only when it finds its page
    // clean (written out, or on its way out): the pages written before now are sent on their
    // way first, without waiting for the disk, so that a write after arm must change them.
    const_cast<File&>(file).writeOutPages();
    if (::fstat(fd, &opened) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return Error(ErrorCode::unsupported, 0);
    native->file = fd;
    native->relative = std::move(relative);
    native->status = statusOf(opened);
    native_ = std::move(native);
    return {};
}

bool ChangeWatch::changed() noexcept {
    if (!native_ || native_->seen)
        return true;
    // A child of a fork of any kind finds the mark gone; after one the handlers counted, it
    // may have been set again.
    std::atomic<unsigned>* mark = forkMark();
    if (mark->load(std::memory_order_relaxed) == 0 ||
        native_->generation != forkGeneration.load(std::memory_order_relaxed))
        return native_->seen = true;
    // One question for both the events and the mounts.
    struct pollfd ready[2] = {{native_->fd, POLLIN, 0}, {native_->mounts, POLLPRI, 0}};
    int got = ::poll(ready, 2, 0);
    if (got < 0 || (ready[1].revents & (POLLPRI | POLLERR | POLLNVAL)) != 0 ||
        (ready[0].revents & (POLLERR | POLLNVAL)) != 0 ||
        ((ready[0].revents & POLLIN) != 0 && native_->drain()))
        return native_->seen = true;
    // The file's status, a relative name's through the name from the directory current now:
    // one question either way, the second also telling a change of directory.
    struct stat now {};
    int asked = native_->relative.empty() ? ::fstat(native_->file, &now)
                                          : ::stat(native_->relative.c_str(), &now);
    if (asked != 0 || !(statusOf(now) == native_->status))
        native_->seen = true;
    return native_->seen;
}

void ChangeWatch::disarm() noexcept { native_.reset(); }

} // namespace platform

#else

#include "no_watch.h"

#endif
