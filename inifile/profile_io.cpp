// The profile's input and output: opening it for reading (standard input too), and a batch
// of edits made in one rewrite.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "command_internal.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace inifile_command {

namespace {

// What a missing file is told as, in the same words on every system.
const char missingReason[] = "No such file or directory";

} // namespace

StandardInputCopy::~StandardInputCopy() {
    if (!path_.empty())
        platform::removeFile(path_.c_str());
}

bool StandardInputCopy::make(std::string& reason) {
    std::error_code ignored;
    std::filesystem::path directory = std::filesystem::temp_directory_path(ignored);
    if (directory.empty())
        directory = ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    platform::File copy;
    platform::Error error;
    for (int attempt = 0; attempt < 100 && !copy.isOpen(); ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "inifile-stdin-%016" PRIx64 ".ini",
                      static_cast<std::uint64_t>(random()));
        std::string candidate = (directory / name).string();
        if (copy.open(candidate.c_str(),
                      platform::File::forWrite | platform::File::create |
                          platform::File::exclusive | platform::File::noFollow,
                      &error))
            path_ = candidate;
        else if (error.code() != platform::ErrorCode::alreadyExists)
            break;
    }
    if (!copy.isOpen()) {
        reason = error.message();
        return false;
    }
    std::vector<char> block(1 << 16);
    for (;;) {
        std::size_t got = std::fread(block.data(), 1, block.size(), stdin);
        if (got > 0 && !copy.writeAll(block.data(), got)) {
            reason = copy.lastError().message();
            return false;
        }
        if (got < block.size()) {
            if (std::ferror(stdin)) {
                reason = std::strerror(errno);
                return false;
            }
            break;
        }
    }
    if (!copy.close()) {
        reason = copy.lastError().message();
        return false;
    }
    return true;
}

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

namespace {

bool sameLetters(char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// Whether the key line is the key's by the prefix rule: its text from the first non-blank
// character (after a byte order mark) begins with the key.
bool beginsWithKey(std::string_view line, std::string_view key) {
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.size() < key.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (!sameLetters(line[i], key[i]))
            return false;
    return true;
}

} // namespace

std::optional<std::string_view> lookUp(IniFile& profile, const char* section, const char* key,
                                       bool prefix, std::string& held) {
    profile.setMatching(prefix ? IniFile::Matching::prefix : IniFile::Matching::exact);
    if (!isTopScope(section)) {
        if (profile.readString(section, key, nullptr) == nullptr)
            return std::nullopt;
        return profile.valueRead();
    }
    // Above the first header: the first key line of the key there.
    std::optional<std::string> value;
    std::string_view name(key);
    forEachTopEntry(profile, [&](const IniFile::Entry& entry) {
        if (value)
            return;
        bool same = prefix ? beginsWithKey(entry.line, name) : sameName(entry.name, name);
        if (same)
            value.emplace(entry.value);
    });
    if (!value)
        return std::nullopt;
    held = std::move(*value);
    return std::string_view(held);
}

void forEachTopEntry(IniFile& profile, const std::function<void(const IniFile::Entry&)>& visit) {
    bool above = true;
    profile.forEachEntry([&](const IniFile::Entry* run, std::size_t count) {
        for (std::size_t i = 0; i < count && above; ++i) {
            if (run[i].isSection)
                above = false;
            else
                visit(run[i]);
        }
    });
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetters);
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

std::vector<std::string_view> valuesOf(const vorlex::Profile& profile, const char* section,
                                       std::string_view key, bool prefix) {
    if (section != nullptr)
        return profile.getAll(section, key);
    // The whole file is one scope, every header in it an ordinary line.
    std::vector<std::string_view> values;
    for (vorlex::Section part : profile.sections())
        for (vorlex::Entry entry : part)
            if (prefix ? beginsWithKey(entry.text, key) : sameName(entry.key, key))
                values.push_back(entry.value);
    return values;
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

int runFilter(const Request& request, int (*run)(const Request&)) {
    StandardInputCopy input;
    std::string reason;
    if (!input.make(reason))
        return failWith("cannot read", "standard input", reason);
    nameInMessages(input.path(), "standard input");
    // The name is the copy's for this run alone.
    struct Unnamed {
        ~Unnamed() { nameInMessages("", ""); }
    } unnamed;
    Request onCopy = request;
    onCopy.operands[0] = input.path().c_str();
    int status = run(onCopy);
    if (status == exitFailed)
        return status;
    // The copy as the edit left it; none when the edit left the profile empty and closing
    // deleted it.
    Output out(stdout);
    platform::File copy;
    platform::Error error;
    if (copy.open(input.path().c_str(), platform::File::forRead, &error)) {
        std::vector<char> block(1 << 16);
        for (std::ptrdiff_t got; (got = copy.read(block.data(), block.size())) != 0;) {
            if (got < 0)
                return failWith("cannot read", "standard input", copy.lastError().message());
            out.put(std::string_view(block.data(), static_cast<std::size_t>(got)));
        }
    } else if (error.code() != platform::ErrorCode::notFound) {
        return failWith("cannot read", "standard input", error.message());
    }
    if (!out.finish())
        return failWith("cannot write", "standard output", out.reason());
    return status;
}

} // namespace inifile_command
