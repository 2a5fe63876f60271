// Windows implementation of the profile services: the volume and file index for identity, the
// final path of a symbolic link, and a named mutex per directory for the writers' turns.
#include "platform/profile.h"

#include "platform/fs.h"

#include "text.h"

namespace platform {

bool statusOf(const char* path, FileStatus& status) {
    HANDLE handle = windows::openForQuery(path);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
    bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    if (!ok)
        return false;
    status.device = info.dwVolumeSerialNumber;
    status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    status.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) |
                  static_cast<std::int64_t>(info.nFileSizeLow);
    status.regular = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return true;
}

bool isSymbolicLink(const char* path) {
    DWORD attributes = ::GetFileAttributesW(windows::wide(systemPath(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string finalTarget(const char* path) {
    std::string name = systemPath(path);
    if (!isSymbolicLink(path))
        return name;
    HANDLE handle = windows::openForQuery(path);
    if (handle == INVALID_HANDLE_VALUE)
        return name;
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length =
        ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), 0);
    }
    ::CloseHandle(handle);
    if (length == 0 || length >= buffer.size())
        return name;
    buffer.resize(length);
    // The answer comes in the long-path form, "\\?\C:\..."; the plain form serves every call.
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0)
        buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.rfind(L"\\\\?\\", 0) == 0)
        buffer = buffer.substr(4);
    return windows::narrow(buffer);
}

bool copyOwner(const char*, const char*) {
    // A new file gets its owner from the process and its access rights from its directory, as
    // the file it replaces did: there is nothing to hand on.
    return true;
}

DirectoryLock::~DirectoryLock() {
    if (handle_ != windows::noHandle) {
        ::ReleaseMutex(windows::toHandle(handle_));
        ::CloseHandle(windows::toHandle(handle_));
    }
}

bool DirectoryLock::acquire(const char* path) {
    // Directories cannot be locked, so the writers of one directory share a mutex named after
    // the directory's volume and file index: every name of the directory finds the same one.
    std::string name = systemPath(path);
    auto separator = name.find_last_of("\\:");
    std::string directory =
        separator == std::string::npos ? std::string(".") : name.substr(0, separator + 1);
    FileStatus status;
    if (!statusOf(directory.c_str(), status))
        return false;
    std::wstring mutexName = L"Local\\vorlex-directory-" + std::to_wstring(status.device) + L"-" +
                             std::to_wstring(status.inode);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (mutex == nullptr)
        return false;
    // A writer that died holding the mutex gives it up as abandoned; the next one takes it.
    DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(mutex);
        return false;
    }
    if (handle_ != windows::noHandle) {
        ::ReleaseMutex(windows::toHandle(handle_));
        ::CloseHandle(windows::toHandle(handle_));
    }
    handle_ = windows::fromHandle(mutex);
    return true;
}

} // namespace platform
