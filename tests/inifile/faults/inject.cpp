// A library preloaded into a program under test that makes one system call fail: the Nth call
// of one kind (read, write, fsync, rename, close, sync_file_range or link) returns -1 with a
// chosen errno (EIO unless FAULT_ERRNO names ENOSPC or EPERM).
//
//   FAULT_CALL=fsync FAULT_AT=2 FAULT_ERRNO=EIO FAULT_FIRED=/path/to/mark program ...
//
// When the fault is injected, the file FAULT_FIRED is created, so that the test knows whether
// the program made that many calls of the kind. A failing close still closes the descriptor,
// as the system's own does; the other calls do nothing when they fail.
//
// With FAULT_SHORT=1 a failing write stands for a disk that fills up during it: the call
// writes half of what it is given (one byte at least) and returns that count, and every later
// write counted fails with the errno.
//
// FAULT_ON narrows the calls counted to those on one kind of descriptor:
//   file       a regular file
//   directory  a directory
//   renamed    a descriptor that was open on a file when a rename of it succeeded
//   end        a regular file read at its end (the read that would find no more data)
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Kind { kRead, kWrite, kFsync, kRename, kClose, kSyncRange, kLink, kinds };
const char* const names[kinds] = {"read",  "write",           "fsync", "rename",
                                  "close", "sync_file_range", "link"};

enum Target { anyCall, onFile, onDirectory, onRenamed, atEnd, targets };
const char* const targetNames[targets] = {"", "file", "directory", "renamed", "end"};

constexpr int mostRenamed = 16;
constexpr int highestDescriptor = 1024;

struct Plan {
    bool loaded = false;
    int kind = -1;
    int target = anyCall;
    long at = 0;
    int error = EIO;
    const char* fired = nullptr;
    bool shortWrite = false; // the failing write writes part of its data
    bool full = false;       // a short write was made: every later write counted fails
    long seen[kinds] = {};
    int renamed[mostRenamed] = {}; // descriptors open on a renamed file, from before the rename
    int renamedCount = 0;
};

Plan plan;

void load() {
    if (plan.loaded)
        return;
    plan.loaded = true;
    const char* call = std::getenv("FAULT_CALL");
    const char* at = std::getenv("FAULT_AT");
    const char* error = std::getenv("FAULT_ERRNO");
    const char* on = std::getenv("FAULT_ON");
    plan.fired = std::getenv("FAULT_FIRED");
    for (int k = 0; call != nullptr && k < kinds; ++k)
        if (std::strcmp(call, names[k]) == 0)
            plan.kind = k;
    for (int t = 1; on != nullptr && t < targets; ++t)
        if (std::strcmp(on, targetNames[t]) == 0)
            plan.target = t;
    plan.at = at != nullptr ? std::atol(at) : 0;
    const char* shortWrite = std::getenv("FAULT_SHORT");
    plan.shortWrite = shortWrite != nullptr && std::strcmp(shortWrite, "1") == 0;
    if (error != nullptr && std::strcmp(error, "ENOSPC") == 0)
        plan.error = ENOSPC;
    if (error != nullptr && std::strcmp(error, "EPERM") == 0)
        plan.error = EPERM;
}

template <typename F> F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool isRenamed(int fd) {
    for (int i = 0; i < plan.renamedCount; ++i)
        if (plan.renamed[i] == fd)
            return true;
    return false;
}

// Forgets a descriptor that is being closed, so that a later one of its number is new.
void forget(int fd) {
    for (int i = 0; i < plan.renamedCount; ++i)
        if (plan.renamed[i] == fd)
            plan.renamed[i] = plan.renamed[--plan.renamedCount];
}

// Notes the descriptors open on the file a rename has just moved.
void noteRenamed(const struct stat& moved) {
    for (int fd = 0; fd < highestDescriptor && plan.renamedCount < mostRenamed; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_dev == moved.st_dev && st.st_ino == moved.st_ino &&
            !isRenamed(fd))
            plan.renamed[plan.renamedCount++] = fd;
    }
}

bool onTarget(int fd) {
    if (plan.target == anyCall)
        return true;
    if (plan.target == onRenamed)
        return isRenamed(fd);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    switch (plan.target) {
    case onFile:
        return S_ISREG(st.st_mode);
    case onDirectory:
        return S_ISDIR(st.st_mode);
    case atEnd:
        return S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= st.st_size;
    default:
        return false;
    }
}

// True when this call, on descriptor fd (-1 for a call on names), is the one to fail; then the
// mark is made and errno is left to set.
bool failsNow(Kind kind, int fd) {
    load();
    if (kind != plan.kind || !onTarget(fd) || ++plan.seen[kind] != plan.at)
        return false;
    if (plan.fired != nullptr) {
        static auto realOpen = real<int (*)(const char*, int, ...)>("open");
        static auto realClose = real<int (*)(int)>("close");
        int fd = realOpen(plan.fired, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            realClose(fd);
    }
    return true;
}

} // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
    static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    if (failsNow(kRead, fd)) {
        errno = plan.error;
        return -1;
    }
    return next(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (plan.full && onTarget(fd)) {
        errno = plan.error;
        return -1;
    }
    if (failsNow(kWrite, fd)) {
        if (plan.shortWrite && size > 0) {
            plan.full = true;
            return next(fd, data, size > 1 ? size / 2 : size);
        }
        errno = plan.error;
        return -1;
    }
    return next(fd, data, size);
}

int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    if (failsNow(kFsync, fd)) {
        errno = plan.error;
        return -1;
    }
    return next(fd);
}

int fdatasync(int fd) {
    static auto next = real<int (*)(int)>("fdatasync");
    if (failsNow(kFsync, fd)) {
        errno = plan.error;
        return -1;
    }
    return next(fd);
}

int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    if (failsNow(kRename, -1)) {
        errno = plan.error;
        return -1;
    }
    struct stat moved {};
    bool known = plan.target == onRenamed && ::stat(from, &moved) == 0;
    int result = next(from, to);
    if (result == 0 && known)
        noteRenamed(moved);
    return result;
}

int link(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("link");
    if (failsNow(kLink, -1)) {
        errno = plan.error;
        return -1;
    }
    return next(from, to);
}

int close(int fd) {
    static auto next = real<int (*)(int)>("close");
    bool fails = failsNow(kClose, fd);
    forget(fd);
    if (fails) {
        next(fd);
        errno = plan.error;
        return -1;
    }
    return next(fd);
}

#if defined(__linux__)
int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
    static auto next = real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    if (failsNow(kSyncRange, fd)) {
        errno = plan.error;
        return -1;
    }
    return next(fd, offset, count, flags);
}
#endif

} // extern "C"
