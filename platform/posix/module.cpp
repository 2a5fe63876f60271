// POSIX modules: an ELF shared object checked against its own headers (elf_check.cpp), then
// loaded with dlopen from the descriptor that was checked, first in a short-lived child when
// asked.
#include "platform/module.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "elf_check.h"
#include "loaded_parts.h"
#include "native.h"

namespace platform {

using detail::LoadedPart;
using detail::within;

struct Module::Native {
    void* handle = nullptr;
    std::uintptr_t base = 0;
    std::vector<LoadedPart> parts;
};

namespace {

// The name of a signal, as the shell gives it.
std::string signalName(int number) {
    static constexpr struct {
        int number;
        const char* name;
    } names[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},
        {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},   {SIGKILL, "SIGKILL"},
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGHUP, "SIGHUP"},
        {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
    };
    for (const auto& signal : names)
        if (signal.number == number)
            return signal.name;
    return "signal " + std::to_string(number);
}

// Loads the file in a child process that does nothing else, waits for it, and sets ending to
// how loading it ended the child, or to nothing when the child came through. The error is
// that of a child that could not be started or waited for.
Error loadInChild(const std::string& loadName, std::string& ending) {
    const pid_t child = ::fork();
    if (child < 0)
        return posix::lastSystemError();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0)
            for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::dup2(null, stream);
        const struct rlimit noCore {};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A refusal is no death: the load in the parent gives its reason.
        ::dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return posix::lastSystemError();
    if (WIFSIGNALED(status))
        ending = "loading it killed a trial process by " + signalName(WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        ending =
            "loading it ended a trial process with status " + std::to_string(WEXITSTATUS(status));
    return {};
}

// The loader's reason without the name it was given, which the caller knows.
std::string loaderReason(const std::string& name) {
    const char* reason = ::dlerror();
    std::string text = reason != nullptr ? reason : "the system's loader refused it";
    if (text.starts_with(name + ": "))
        text.erase(0, name.size() + 2);
    return text;
}

} // namespace

Module::Module() : native_(std::make_unique<Native>()) {}

Module::~Module() = default;

bool Module::loaded() const { return native_->handle != nullptr; }

Error Module::load(const char* path, std::string* detail, LoadTrial trial) {
    auto refuse = [&](Error error, const std::string& why) {
        if (detail != nullptr)
            *detail = why;
        return error;
    };
    if (loaded())
        return refuse(Error(ErrorCode::other, 0), "a module is loaded already");
    const std::string name = systemPath(path);
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Error error = posix::lastSystemError();
        return refuse(error, error.message());
    }
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Error error = posix::lastSystemError();
        return refuse(error, error.message());
    }
    if (!S_ISREG(st.st_mode))
        return refuse(Error(ErrorCode::notRegular, 0),
                      S_ISDIR(st.st_mode) ? "a directory, not a module file"
                                          : "not a regular file (a FIFO, device or socket)");
    std::vector<LoadedPart> parts;
    if (auto fault = posix::checkModule(fd, static_cast<std::uint64_t>(st.st_size), parts))
        return refuse(Error(ErrorCode::other, 0), *fault);

    // The descriptor names the file that was checked, whatever becomes of the path meanwhile;
    // without /proc the path serves, made explicit so that no library path is searched.
    std::string loadName = "/proc/self/fd/" + std::to_string(fd);
    struct stat viaProc {};
    if (::stat(loadName.c_str(), &viaProc) != 0 || viaProc.st_ino != st.st_ino ||
        viaProc.st_dev != st.st_dev)
        loadName = name.find('/') == std::string::npos ? "./" + name : name;
    if (trial == LoadTrial::inChild) {
        std::string ending;
        if (Error error = loadInChild(loadName, ending))
            return refuse(error, "cannot try the load in a child process: " + error.message());
        if (!ending.empty())
            return refuse(Error(ErrorCode::other, 0), ending);
    }
    void* handle = ::dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return refuse(Error(ErrorCode::other, 0), loaderReason(loadName));
    struct link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return refuse(Error(ErrorCode::other, 0), loaderReason(loadName));
    // The loader knows a module by the name it was given and takes a later load of that name
    // for this module: the descriptor stays open as long as the module stays loaded, so that
    // no other module's descriptor gets its number.
    closer.fd = -1;
    native_->handle = handle;
    native_->base = static_cast<std::uintptr_t>(map->l_addr);
    native_->parts = std::move(parts);
    return {};
}

void* Module::find(const char* name, std::size_t size) const {
    if (!loaded())
        return nullptr;
    void* address = ::dlsym(native_->handle, name);
    return address != nullptr && holds(address, size) ? address : nullptr;
}

bool Module::holds(const void* address, std::size_t size, bool code) const {
    return loaded() && detail::partsHold(native_->base, native_->parts, address, size, code);
}

} // namespace platform
