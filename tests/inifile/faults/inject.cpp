// A library preloaded into a program under test that makes one system call fail: the Nth call
// of one kind (read, write, fsync, rename, close or sync_file_range) returns -1 with a chosen
// errno.
//
//   FAULT_CALL=fsync FAULT_AT=2 FAULT_ERRNO=EIO FAULT_FIRED=/path/to/mark program ...
//
// When the fault is injected, the file FAULT_FIRED is created, so that the test knows whether
// the program made that many calls of the kind. A failing close still closes the descriptor,
// as the system's own does; the other calls do nothing when they fail.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum Kind { kRead, kWrite, kFsync, kRename, kClose, kSyncRange, kinds };
const char* const names[kinds] = {"read", "write", "fsync", "rename", "close", "sync_file_range"};

struct Plan {
    bool loaded = false;
    int kind = -1;
    long at = 0;
    int error = EIO;
    const char* fired = nullptr;
    long seen[kinds] = {};
};

Plan plan;

void load() {
    if (plan.loaded)
        return;
    plan.loaded = true;
    const char* call = std::getenv("FAULT_CALL");
    const char* at = std::getenv("FAULT_AT");
    const char* error = std::getenv("FAULT_ERRNO");
    plan.fired = std::getenv("FAULT_FIRED");
    for (int k = 0; call != nullptr && k < kinds; ++k)
        if (std::strcmp(call, names[k]) == 0)
            plan.kind = k;
    plan.at = at != nullptr ? std::atol(at) : 0;
    if (error != nullptr && std::strcmp(error, "ENOSPC") == 0)
        plan.error = ENOSPC;
}

template <typename F> F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// True when this call is the one to fail; then the mark is made and errno is left to set.
bool failsNow(Kind kind) {
    load();
    if (kind != plan.kind || ++plan.seen[kind] != plan.at)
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
    if (failsNow(kRead)) {
        errno = plan.error;
        return -1;
    }
    return next(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (failsNow(kWrite)) {
        errno = plan.error;
        return -1;
    }
    return next(fd, data, size);
}

int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    if (failsNow(kFsync)) {
        errno = plan.error;
        return -1;
    }
    return next(fd);
}

int fdatasync(int fd) {
    static auto next = real<int (*)(int)>("fdatasync");
    if (failsNow(kFsync)) {
        errno = plan.error;
        return -1;
    }
    return next(fd);
}

int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    if (failsNow(kRename)) {
        errno = plan.error;
        return -1;
    }
    return next(from, to);
}

int close(int fd) {
    static auto next = real<int (*)(int)>("close");
    if (failsNow(kClose)) {
        next(fd);
        errno = plan.error;
        return -1;
    }
    return next(fd);
}

#if defined(__linux__)
int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
    static auto next = real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    if (failsNow(kSyncRange)) {
        errno = plan.error;
        return -1;
    }
    return next(fd, offset, count, flags);
}
#endif

} // extern "C"
