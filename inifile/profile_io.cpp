// The profile's input and output: opening it for a lookup or reading it whole, telling whether
// it has a line too long for a lookup, and writing edits: a batch in one rewrite, or a
// Profile's edit committed.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "command_internal.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace inifile_command {

namespace {

// What a missing file is told as, in the same words on every system.
const char missingReason[] = "No such file or directory";

} // namespace

int openForReading(IniFile& profile, const char* name, StandardInputCopy& input) {
    std::string path = name;
    if (path == "-") {
        std::string reason;
        if (!input.make(reason))
            return failWith("cannot read", "standard input", reason);
        path = input.path();
    } else {
        platform::FileIdentity identity;
        if (platform::Error error = platform::identityOf(name, identity))
            return failWith("cannot read", name,
                            error.code() == platform::ErrorCode::notFound ? missingReason
                                                                          : error.message());
    }
    profile.setFileName(path.c_str(), nullptr);
    if (profile.openForReading() == 1)
        return exitDone;
    return failWith("cannot read", name, profile.lastError());
}

int loadProfile(const char* path, bool prefix, std::optional<vorlex::Profile>& profile) {
    vorlex::ProfileOptions options;
    options.prefixMatching = prefix;
    if (std::string_view(path) == "-") {
        std::string text;
        std::vector<char> block(1 << 16);
        for (;;) {
            std::size_t got = std::fread(block.data(), 1, block.size(), stdin);
            text.append(block.data(), got);
            if (got < block.size())
                break;
        }
        if (std::ferror(stdin))
            return failWith("cannot read", "standard input", std::strerror(errno));
        profile.emplace(vorlex::Profile::parse(text, options));
        return exitDone;
    }
    platform::FileIdentity identity;
    if (platform::Error error = platform::identityOf(path, identity))
        return failWith("cannot read", path,
                        error.code() == platform::ErrorCode::notFound ? missingReason
                                                                      : error.message());
    try {
        profile.emplace(vorlex::Profile::load(path, options));
    } catch (const vorlex::ProfileError& error) {
        return failWith("cannot read", path, error.code().message());
    }
    return exitDone;
}

bool hasLongLine(const char* path) {
    // The longest line IniFile's lookups read whole, in bytes of the file: lone CRs count too,
    // so that a line this passes is surely whole.
    constexpr std::size_t longestWhole = 1023;
    platform::File file;
    if (!file.open(path, platform::File::forRead))
        return false;
    std::vector<char> block(IniFile::readBlock);
    std::size_t length = 0; // of the line that the block begins in, before the block
    for (std::ptrdiff_t got; (got = file.read(block.data(), block.size())) > 0;) {
        const char* at = block.data(); // where the line that length measures goes on
        const char* end = at + got;
        for (;;) {
            // The line feed that ends the line must come by this byte: the last one in reach
            // is looked for from there back, which a short line finds at once.
            std::size_t room = longestWhole - length;
            const char* last = at + std::min(room, static_cast<std::size_t>(end - at - 1));
            const char* feed = last;
            while (feed >= at && *feed != '\n')
                --feed;
            if (feed < at) {
                if (static_cast<std::size_t>(end - at) > room)
                    return true;
                length += static_cast<std::size_t>(end - at);
                break;
            }
            at = feed + 1;
            length = 0;
            if (at == end)
                break;
        }
    }
    return false;
}

int commitEdit(const char* path, vorlex::Edit& edit) {
    unsigned attributes = 0;
    if (platform::getAttributes(path, attributes) && (attributes & platform::attrReadOnly) != 0)
        return failWith("cannot open", path, "Permission denied");
    try {
        edit.commit();
    } catch (const vorlex::ProfileError& error) {
        if (error.kind() == vorlex::ProfileError::Kind::io)
            return failWith("cannot write", path, error.code().message());
        // The phrase, without the file's name that begins it.
        std::string_view phrase = error.what();
        std::string named = std::string(path) + ": ";
        if (phrase.substr(0, named.size()) == named)
            phrase.remove_prefix(named.size());
        return failWith("cannot write", path, std::string(phrase));
    }
    return exitDone;
}

namespace {

// Whether the profile an edit changes can be read: a missing one only when the edit creates
// it, and a plain file only when it opens for reading (another kind of file is left for the
// opening for writing to refuse); exitDone, or the status after the message.
int checkReadable(const char* path, bool create) {
    platform::FileIdentity identity;
    if (platform::Error error = platform::identityOf(path, identity)) {
        if (error.code() != platform::ErrorCode::notFound)
            return failWith("cannot read", path, error.message());
        return create ? exitDone : failWith("cannot read", path, missingReason);
    }
    platform::File file;
    platform::Error error;
    if (identity.regular && !file.open(path, platform::File::forRead, &error))
        return failWith("cannot read", path, error.message());
    return exitDone;
}

// Opens the profile a writing command changes, creating it when asked; 0 when open, else the
// exit status after the message.
int openForWriting(IniFile& profile, const char* path, bool create, bool prefix) {
    profile.setFileName(path, nullptr);
    profile.setMatching(prefix ? IniFile::Matching::prefix : IniFile::Matching::exact);
    profile.setLineEnds(IniFile::LineEnds::asFile);
    if (profile.open(create ? 1 : 0) == 1)
        return exitDone;
    return failWith("cannot open", path, profile.lastError());
}

} // namespace

int applyEdits(const char* path, bool create, bool prefix, const IniFile::Edits& edits) {
    IniFile profile;
    if (std::string loss = profile.unstorable(edits); !loss.empty())
        return failWith("cannot write", path, loss);
    if (int status = checkReadable(path, create); status != exitDone)
        return status;
    if (int status = openForWriting(profile, path, create, prefix); status != exitDone)
        return status;
    int done = profile.apply(edits);
    std::string reason = profile.lastError();
    profile.close();
    if (done == 0)
        return failWith("cannot write", path, reason);
    // The change is made; a step that makes it durable failed, which the user should know.
    if (!reason.empty())
        tell(std::string("warning: ") + path +
             " written, but it might not survive a crash: " + reason);
    return exitDone;
}

} // namespace inifile_command
