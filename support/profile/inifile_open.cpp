// IniFile's opening and closing: the profile's name, the checks before it is opened, the
// stream opened for reading and writing or for reading alone, and the deletion of an empty
// profile at close.
#include "inifile_internal.h"
#include "vorlex/support.h"

using namespace vorlex::profile_detail;

void IniFile::Impl::setFileName(const char* path, const char* extension) {
    if (extension != nullptr)
        support::forceExtension(fileName, path, extension);
    else
        fileName.assign(path);
}

int IniFile::Impl::open(int create) {
    if (file.isOpen())
        return 1;
    clearError();
    platform::FileIdentity identity;
    platform::Error found = platform::identityOf(fileName.c_str(), identity);
    if (!found) {
        // Only a plain file is a profile, and only one the rule of both classes lets them
        // write.
        if (!identity.regular) {
            note(platform::Error(platform::ErrorCode::notRegular, 0));
            return 0;
        }
        if (note(writeRefusal(fileName.c_str())))
            return 0;
        return openStream(false) ? 1 : 0;
    }
    // A missing profile (a dangling link's target included) may be created; a loop of links
    // or a path that cannot be examined is an error.
    if (found.code() != platform::ErrorCode::notFound || create == 0) {
        note(found);
        return 0;
    }
    return openStream(true) ? 1 : 0;
}

int IniFile::Impl::openForReading() {
    if (file.isOpen())
        return 1;
    clearError();
    readingOnly = true;
    if (openStream(false))
        return 1;
    readingOnly = false;
    return 0;
}

// Keeps a failure's reason for lastError; true when there was one.
bool IniFile::Impl::note(const platform::Error& reason) {
    if (reason)
        error = reason;
    return static_cast<bool>(reason);
}

// Keeps the reason a write refused what it was given for lastError; true when there was one.
bool IniFile::Impl::refuse(std::string reason) {
    if (reason.empty())
        return false;
    note(platform::Error(platform::ErrorCode::other, 0));
    refusal = std::move(reason);
    return true;
}

void IniFile::Impl::close() {
    if (!file.isOpen())
        return;
    // A profile watched since it was read with something in it still has something in it.
    bool mayDelete = !readOnlyAccess && !readingOnly &&
                     !(watch.armed() && image.status.size > 0 && !watch.changed());
    readingOnly = false;
    closeStream();
    if (!mayDelete)
        return;
    // Only this one file is deleted, and only when it holds nothing at all: its own size
    // decides, whatever its name looks like. A profile that is not empty is left without
    // taking any lock, so that a reader never waits for writers; an empty one is checked
    // again under the writers' lock, so that a profile another process has just filled is
    // never taken for the empty one.
    platform::FileIdentity now;
    if (platform::identityOf(fileName.c_str(), now) || !now.regular || now.size != 0)
        return;
    platform::WriterLock lock;
    if (!lock.acquire(fileName.c_str(), writerWait) &&
        !platform::identityOf(fileName.c_str(), now) && now.regular && now.size == 0)
        platform::removeFile(fileName.c_str());
}

// Opens the profile, for reading and writing where the system allows it, else for reading,
// and notes which file it is. Only a regular file is opened: a FIFO or device is refused
// without waiting on it or reading it.
bool IniFile::Impl::openStream(bool create) {
    readOnlyAccess = false;
    platform::Error reason;
    unsigned mode = platform::File::forRead | platform::File::forWrite |
                    platform::File::regularOnly | (create ? platform::File::create : 0u);
    if (readingOnly || !file.open(fileName.c_str(), mode, &reason)) {
        if ((!readingOnly && reason.code() != platform::ErrorCode::accessDenied) ||
            !file.open(fileName.c_str(), platform::File::forRead | platform::File::regularOnly,
                       &reason))
            return !note(reason);
        readOnlyAccess = true;
    }
    if (note(file.identity(fileIdentity))) {
        file.close();
        return false;
    }
    if (!reader.buffer)
        reader.buffer.reset(new char[readBlock + pieceLength + 1]);
    rewind();
    return true;
}

void IniFile::Impl::closeStream() {
    file.close();
    reader.pos = reader.end = 0;
    reader.data = reader.buffer.get();
    current = nullptr;
    dropImage();
}

// Another process may have put a new profile in place since the last operation: then the
// name is opened again, so that this operation reads the new one.
bool IniFile::Impl::refreshIfReplaced() {
    platform::FileIdentity now;
    if (!platform::identityOf(fileName.c_str(), now) && !now.sameFile(fileIdentity)) {
        closeStream();
        return openStream(false);
    }
    return true;
}
