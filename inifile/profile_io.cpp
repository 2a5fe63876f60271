// The profile's input and output: opening it for a listing, reading it whole or once for a
// lookup, and writing edits: a batch in one rewrite, or a Profile's edit committed.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "command_internal.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace inifile_command {

namespace {

// What a missing file is told as, in the same words on every system.
const char missingReason[] = "No such file or directory";

// What Profile's refusal says, without the words that begin every refusal to store: the
// command's message says "cannot write" in their place.
std::string phraseOf(const vorlex::ProfileError& error) {
    std::string_view phrase = error.reason();
    constexpr std::string_view opening = "cannot store ";
    if (error.kind() == vorlex::ProfileError::Kind::unstorable &&
        phrase.substr(0, opening.size()) == opening)
        phrase.remove_prefix(opening.size());
    return std::string(phrase);
}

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

int scanValues(const char* path, const vorlex::ScanQuery& query, std::vector<std::string>& found) {
    if (std::string_view(path) == "-") {
        vorlex::ByteSource input = [](char* buffer, std::size_t size) -> std::ptrdiff_t {
            std::size_t got = std::fread(buffer, 1, size, stdin);
            return got == 0 && std::ferror(stdin) ? -1 : static_cast<std::ptrdiff_t>(got);
        };
        if (!vorlex::scanProfile(input, query, found))
            return failWith("cannot read", "standard input", std::strerror(errno));
        return exitDone;
    }
    platform::FileIdentity identity;
    if (platform::Error error = platform::identityOf(path, identity))
        return failWith("cannot read", path,
                        error.code() == platform::ErrorCode::notFound ? missingReason
                                                                      : error.message());
    platform::File file;
    platform::Error error;
    if (!file.open(path, platform::File::forRead | platform::File::regularOnly, &error))
        return failWith("cannot read", path, error.message());
    vorlex::ByteSource bytes = [&file](char* buffer, std::size_t size) {
        return file.read(buffer, size);
    };
    if (!vorlex::scanProfile(bytes, query, found))
        return failWith("cannot read", path, file.lastError().message());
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

// Whether the file is missing or empty.
bool isMissingOrEmpty(const char* path) {
    platform::FileIdentity identity;
    platform::Error error = platform::identityOf(path, identity);
    return error ? error.code() == platform::ErrorCode::notFound
                 : identity.regular && identity.size == 0;
}

// The longest key line ("key = value") and header whose text a lookup's piece holds.
constexpr std::size_t longestKeyLine = IniFile::pieceLength - 4; // less " = " and a line end
constexpr std::size_t longestSection = IniFile::pieceLength - 3; // less "[", "]", a line end

// Whether an edit writes a line longer than a lookup's piece.
bool writesLongLine(const IniFile::Edits::Edit& edit) {
    return edit.key.size() + edit.value.size() > longestKeyLine ||
           (edit.section && edit.section->size() > longestSection);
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

// Commits the edit of a profile read whole to its file as options asks; exitDone, or exitFailed
// after the message.
int commitEdit(const char* path, vorlex::Edit& edit, vorlex::CommitOptions& options) {
    try {
        edit.commit(options);
    } catch (const vorlex::ProfileError& error) {
        // A profile the commit may not write (the read-only one) is told as IniFile's open
        // tells it, so that every editing command refuses it in the same words.
        if (error.kind() == vorlex::ProfileError::Kind::io)
            return failWith(error.code() == std::errc::permission_denied ? "cannot open"
                                                                         : "cannot write",
                            path, error.code().message());
        return failWith("cannot write", path, phraseOf(error));
    }
    return exitDone;
}

// A dry run of the edits on a profile that is missing or empty, which IniFile would create, or
// delete on closing: they are made on an empty profile read whole, which a dry run never
// writes. exitNotFound for an edit that must find what no empty profile holds.
int dryRunOnEmpty(const char* path, bool prefix, const IniFile::Edits& edits,
                  vorlex::CommitOptions& commit) {
    using Kind = IniFile::Edits::Kind;
    vorlex::ProfileOptions options;
    options.prefixMatching = prefix;
    options.missingIsEmpty = true;
    std::optional<vorlex::Profile> profile;
    try {
        profile.emplace(vorlex::Profile::load(path, options));
    } catch (const vorlex::ProfileError& error) {
        return failWith("cannot read", path, error.code().message());
    }
    vorlex::Edit edit = profile->edit();
    for (const IniFile::Edits::Edit& e : edits.all()) {
        switch (e.kind) {
        case Kind::set:
            if (e.section)
                edit.set(*e.section, e.key, e.value);
            else
                edit.setInFile(e.key, e.value);
            break;
        case Kind::setExisting:
        case Kind::renameSection:
        case Kind::renameKey:
            return exitNotFound;
        case Kind::remove:
        case Kind::removeAll:
        case Kind::removeSection:
            break; // nothing to remove
        }
    }
    return commitEdit(path, edit, commit);
}

} // namespace

std::string editLoss(const IniFile::Edits::Edit& e) {
    using Kind = IniFile::Edits::Kind;
    const char* section = e.section ? e.section->c_str() : nullptr;
    bool renames = e.kind == Kind::renameSection || e.kind == Kind::renameKey;
    if (!renames && !writesLongLine(e)) {
        IniFile::Edits one;
        if (e.kind == Kind::removeSection)
            one.removeSection(section);
        else if (e.kind == Kind::remove || e.kind == Kind::removeAll)
            one.remove(section, e.key.c_str());
        else
            one.set(section, e.key.c_str(), e.value.c_str());
        return IniFile().unstorable(one);
    }
    // A commit checks every change before it looks at the text.
    vorlex::Profile empty = vorlex::Profile::parse("");
    vorlex::Edit edit = empty.edit();
    if (e.kind == Kind::removeSection)
        edit.removeSection(*e.section);
    else if (e.kind == Kind::renameSection)
        edit.renameSection(*e.section, e.value);
    else if (e.kind == Kind::renameKey)
        edit.renameKey(*e.section, e.key, e.value);
    else if (e.section)
        edit.set(*e.section, e.key, e.value);
    else
        edit.setInFile(e.key, e.value);
    try {
        edit.commit();
    } catch (const vorlex::ProfileError& error) {
        return phraseOf(error);
    }
    return std::string();
}

int applyEdits(const char* path, bool create, bool prefix, const IniFile::Edits& edits,
               vorlex::CommitOptions& options) {
    for (const IniFile::Edits::Edit& e : edits.all())
        if (std::string loss = editLoss(e); !loss.empty())
            return failWith("cannot write", path, loss);
    if (int status = checkReadable(path, create); status != exitDone)
        return status;
    // A dry run of a file that IniFile would create or, being empty, delete on closing is made
    // on the profile read whole, which writes nothing.
    if (options.dryRun && isMissingOrEmpty(path))
        return dryRunOnEmpty(path, prefix, edits, options);
    IniFile profile;
    if (int status = openForWriting(profile, path, create, prefix); status != exitDone)
        return status;
    profile.setWholeLines(true);
    int done = profile.apply(edits, options);
    std::string reason = profile.lastError();
    bool unmet = profile.unmetEdit().has_value();
    // A profile the edits left empty goes.
    profile.close();
    if (unmet)
        return exitNotFound;
    if (done == 0)
        return failWith("cannot write", path, reason);
    // The change is made; a step that makes it durable failed, which the user should know.
    if (!reason.empty())
        tell(std::string("warning: ") + path +
             " written, but it might not survive a crash: " + reason);
    return exitDone;
}

} // namespace inifile_command
