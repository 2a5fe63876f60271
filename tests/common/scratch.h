// Test helpers: a scratch directory that is removed afterwards, and small file utilities.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <map>
#include <random>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace testing_support {

// Removes a directory with everything in it, giving back write permission everywhere first so
// that the removal cannot be refused (on Windows a read-only file cannot be deleted either).
inline void removeTree(const std::filesystem::path& path, std::error_code& error) {
#if defined(_WIN32)
    constexpr bool filesToo = true;
#else
    constexpr bool filesToo = false;
#endif
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (!it->is_symlink(error) && (it->is_directory(error) || filesToo))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path, error);
}

inline void removeTree(const std::filesystem::path& path) {
    std::error_code error;
    removeTree(path, error);
    if (error)
        throw std::filesystem::filesystem_error("cannot remove", path, error);
}

// A fresh directory under the system's temporary directory, or under another folder given,
// made current while the object lives when asked to, and removed with everything in it
// afterwards.
class ScratchDir {
public:
    explicit ScratchDir(bool makeCurrent = false)
        : ScratchDir(std::filesystem::temp_directory_path(), makeCurrent) {}
    explicit ScratchDir(const std::filesystem::path& parent, bool makeCurrent = false) {
#if defined(_WIN32)
        // A random name, claimed by creating it: creation fails when the name is taken.
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; path_.empty(); ++attempt) {
            if (attempt == 100)
                throw std::runtime_error("cannot make a scratch directory");
            auto candidate = parent / ("scratch." + std::to_string(random() % 1000000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path_ = candidate;
        }
#else
        std::string templ = (parent / "scratch.XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = templ;
#endif
        if (makeCurrent) {
            saved_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!saved_.empty())
            std::filesystem::current_path(saved_, ignored);
        removeTree(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    std::filesystem::path saved_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes every write permission away: on Windows the file gets the read-only attribute.
inline void makeReadOnly(const std::string& path) {
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::replace);
}

inline bool exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

#if defined(_WIN32)
// Keeps a file from being changed, renamed or deleted, by anyone, while it is set: the file is
// held open without sharing its writing or deletion. False when the file cannot be opened.
inline bool setImmutable(const std::string& path, bool on) {
    static std::map<std::string, HANDLE> held;
    auto found = held.find(path);
    if (!on) {
        if (found == held.end())
            return false;
        ::CloseHandle(found->second);
        held.erase(found);
        return true;
    }
    if (found != held.end())
        return true;
    HANDLE handle =
        ::CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    held[path] = handle;
    return true;
}
#else
// Sets or clears the flag that keeps a file from being changed, renamed or deleted even by root;
// false where the file system or the user's rights do not allow it.
inline bool setImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
#endif

} // namespace testing_support
