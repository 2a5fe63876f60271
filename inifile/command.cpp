// inifile: reads and edits profile files from the command line.
//
//   inifile get      [-s SECTION] [-t bool|long|int] [-d DEFAULT] [-p] FILE KEY
//   inifile set      [-s SECTION] [-t bool|long|int] [-p] FILE KEY VALUE [KEY VALUE]...
//   inifile del      [-s SECTION] [-p] FILE KEY...
//   inifile sections FILE
//   inifile keys     [-s SECTION] FILE
//   inifile dump     [-s SECTION] [-f ini|lines|sh|json] [--prefix P] FILE
//   inifile del-section FILE SECTION
//   inifile merge    FILE SOURCE
//
// Keys and sections match exactly (ASCII case aside) unless -p asks for the prefix rule; FILE
// (or SOURCE) "-" reads standard input; writes keep the file's own line ends.
#include "command.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"
#include "vorlex/inifile.h"
#include "vorlex/version.h"

namespace {

constexpr int exitDone = 0;
constexpr int exitNotFound = 1;
constexpr int exitFailed = 2;

const char usageText[] =
    "usage: inifile get      [-s SECTION] [-t bool|long|int] [-d DEFAULT] [-p] FILE KEY\n"
    "       inifile set      [-s SECTION] [-t bool|long|int] [-p] FILE KEY VALUE [KEY VALUE]...\n"
    "       inifile del      [-s SECTION] [-p] FILE KEY...\n"
    "       inifile sections FILE\n"
    "       inifile keys     [-s SECTION] FILE\n"
    "       inifile dump     [-s SECTION] [-f ini|lines|sh|json] [--prefix P] FILE\n"
    "       inifile del-section FILE SECTION\n"
    "       inifile merge    FILE SOURCE\n"
    "       inifile --help | --version\n"
    "\n"
    "  -s, --section=SECTION  the section to read or change (default: the whole file)\n"
    "  -t, --type=TYPE        read or write the value as bool, long (32-bit) or int (16-bit)\n"
    "  -d, --default=TEXT     what get prints when the key is missing\n"
    "  -p, --prefix           match keys and sections by prefix, as the profile class does\n"
    "  -f, --format=FORMAT    dump as ini (default), lines, sh or json\n"
    "      --prefix=P         (dump -f sh) put P before every variable name\n"
    "\n"
    "A shell dump leaves out, with a message and status 2, a key that is no shell name,\n"
    "one the shell itself gives meaning to (PATH, IFS, PS4, LD_*, ... unless --prefix\n"
    "puts the names elsewhere) and a value holding a NUL byte; it dumps nothing from a\n"
    "profile with a line longer than 1023 characters.\n"
    "\n"
    "FILE or SOURCE '-' reads standard input. Exit status: 0 done, 1 key or section not\n"
    "found, 2 usage error or failure.\n";

// Every output goes through this buffer, written out in large blocks.
class Output {
public:
    // Takes the stream before anything is written to it, and leaves its own buffer out: this
    // one holds the output, and a long text reaches the system in one write.
    explicit Output(std::FILE* stream) : stream_(stream), buffer_(new char[block]) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    // Puts text; a long one goes out as it stands, after what is buffered, without a copy.
    void put(std::string_view text) {
        if (text.empty())
            return;
        if (text.size() >= block / 4) {
            flush();
            write(text.data(), text.size());
            return;
        }
        if (used_ + text.size() > block)
            flush();
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void put(char c) {
        if (used_ == block)
            flush();
        buffer_[used_++] = c;
    }
    // Room for the next size bytes of output, which the caller fills in whole: a place in the
    // buffer (written out first when too full), or null when more than the buffer is asked.
    char* room(std::size_t size) {
        if (size > block - used_) {
            flush();
            if (size > block)
                return nullptr;
        }
        char* at = buffer_.get() + used_;
        used_ += size;
        return at;
    }
    // Puts a line of text, a separator and text with its line feed, as one copy into the
    // buffer whenever it fits.
    void putLine(std::string_view first, std::string_view separator, std::string_view second) {
        std::size_t size = first.size() + separator.size() + second.size() + 1;
        char* at = room(size);
        if (at == nullptr) {
            put(first);
            put(separator);
            put(second);
            put('\n');
            return;
        }
        for (std::string_view text : {first, separator, second})
            if (!text.empty()) {
                std::memcpy(at, text.data(), text.size());
                at += text.size();
            }
        *at = '\n';
    }
    // Writes what is buffered; false (once and for all) when the stream refused it.
    bool flush() {
        write(buffer_.get(), used_);
        used_ = 0;
        return !failed_;
    }
    bool finish() {
        if (flush() && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
            failed_ = true;
            error_ = errno;
        }
        return !failed_;
    }
    std::string reason() const { return std::strerror(error_ != 0 ? error_ : EIO); }

private:
    static constexpr std::size_t block = 1 << 16;
    void write(const char* data, std::size_t size) {
        if (!failed_ && size > 0 && std::fwrite(data, 1, size, stream_) != size) {
            failed_ = true;
            error_ = errno;
        }
    }
    std::FILE* stream_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

void tell(const std::string& message) { std::fprintf(stderr, "inifile: %s\n", message.c_str()); }

int fail(const std::string& message) {
    tell(message);
    return exitFailed;
}

// A failure with the system's reason: "WHAT FILE: REASON".
int failWith(const std::string& what, const std::string& file, const std::string& reason) {
    return fail(what + " " + file + ": " + (reason.empty() ? "Unknown error" : reason));
}

int usageError(const std::string& message) {
    return fail(message + "; 'inifile --help' shows the usage");
}

// One option a command takes: its letter, its long name and whether a value follows it.
struct OptionSpec {
    char letter;
    const char* name;
    bool takesValue;
};

struct ParsedArguments {
    std::vector<std::pair<char, const char*>> options; // in the order given
    std::vector<const char*> operands;
};

// Reads the options that come before the first operand, in the ways getopt_long accepts them
// ("-s NAME", "-sNAME", "-ps NAME", "--section NAME", "--section=NAME", an unambiguous
// abbreviation of a long name), then takes every later argument as an operand, so that a value
// such as -5 stays a value; "--" ends the options and "-" alone is an operand. An empty text
// when they were read, else what was wrong.
std::string parseArguments(int argc, char** argv, int first, const std::vector<OptionSpec>& specs,
                           ParsedArguments& parsed) {
    int i = first;
    for (; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '-' || argument[1] == '\0')
            break;
        if (std::strcmp(argument, "--") == 0) {
            ++i;
            break;
        }
        if (argument[1] == '-') {
            std::string_view name(argument + 2);
            const char* value = nullptr;
            if (auto equals = name.find('='); equals != std::string_view::npos) {
                value = argument + 2 + equals + 1;
                name = name.substr(0, equals);
            }
            const OptionSpec* match = nullptr;
            int matches = 0;
            for (const OptionSpec& spec : specs) {
                std::string_view full(spec.name);
                if (full == name) {
                    match = &spec;
                    matches = 1;
                    break;
                }
                if (!name.empty() && full.substr(0, name.size()) == name) {
                    match = &spec;
                    ++matches;
                }
            }
            if (matches == 0)
                return "unknown option '--" + std::string(name) + "'";
            if (matches > 1)
                return "ambiguous option '--" + std::string(name) + "'";
            if (!match->takesValue && value != nullptr)
                return "option '--" + std::string(match->name) + "' takes no value";
            if (match->takesValue && value == nullptr) {
                if (++i >= argc)
                    return "option '--" + std::string(match->name) + "' needs a value";
                value = argv[i];
            }
            parsed.options.emplace_back(match->letter, value);
            continue;
        }
        for (const char* p = argument + 1; *p != '\0'; ++p) {
            const OptionSpec* match = nullptr;
            for (const OptionSpec& spec : specs)
                if (spec.letter == *p)
                    match = &spec;
            if (match == nullptr)
                return std::string("unknown option '-") + *p + "'";
            if (!match->takesValue) {
                parsed.options.emplace_back(match->letter, nullptr);
                continue;
            }
            const char* value = p[1] != '\0' ? p + 1 : nullptr;
            if (value == nullptr) {
                if (++i >= argc)
                    return std::string("option '-") + *p + "' needs a value";
                value = argv[i];
            }
            parsed.options.emplace_back(match->letter, value);
            break;
        }
    }
    for (; i < argc; ++i)
        parsed.operands.push_back(argv[i]);
    return std::string();
}

enum class Type { text, boolean, longNumber, intNumber };
enum class Format { ini, lines, sh, json };

struct Request {
    std::string command;
    const char* section = nullptr;
    const char* defaultValue = nullptr;
    Type type = Type::text;
    Format format = Format::ini;
    bool prefix = false;
    const char* namePrefix = nullptr; // dump -f sh: put before every name
    std::vector<const char*> operands;
};

// A decimal integer (with an optional sign) within [lowest, highest]; false otherwise.
bool parseInteger(const char* text, std::int64_t lowest, std::int64_t highest,
                  std::int64_t& result) {
    if (*text == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < lowest || value > highest)
        return false;
    result = value;
    return true;
}

// The decimal integer of the text within the range of a number type (bool: of int); false
// when it is none.
bool typedValue(Type type, const char* text, std::int64_t& number) {
    std::int64_t lowest = type == Type::longNumber ? INT32_MIN : INT16_MIN;
    std::int64_t highest = type == Type::longNumber ? INT32_MAX : INT16_MAX;
    return parseInteger(text, lowest, highest, number);
}

const char* typeName(Type type) {
    switch (type) {
    case Type::boolean:
        return "bool";
    case Type::longNumber:
        return "long";
    case Type::intNumber:
        return "int";
    default:
        return "text";
    }
}

// A profile read from standard input: copied into a file of its own in the temporary
// directory, which goes when the object does.
class StandardInputCopy {
public:
    StandardInputCopy() = default;
    ~StandardInputCopy() {
        if (!path_.empty())
            platform::removeFile(path_.c_str());
    }
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    // Copies standard input; false, with the reason, when it cannot.
    bool make(std::string& reason) {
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
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Opens a profile for a reading command: FILE "-" is standard input. 0 when open; else, for a
// missing file, 1 with missing set and nothing said, or the exit status after the message.
int openForReading(IniFile& profile, const char* name, StandardInputCopy& input, bool& missing) {
    missing = false;
    std::string path = name;
    if (path == "-") {
        std::string reason;
        if (!input.make(reason))
            return failWith("cannot read", "standard input", reason);
        path = input.path();
    } else {
        platform::FileIdentity identity;
        if (platform::Error error = platform::identityOf(name, identity)) {
            if (error.code() != platform::ErrorCode::notFound)
                return failWith("cannot read", name, error.message());
            missing = true;
            return exitNotFound;
        }
    }
    profile.setFileName(path.c_str(), nullptr);
    if (profile.openForReading() == 1)
        return exitDone;
    return failWith("cannot read", name, profile.lastError());
}

int runGet(const Request& request) {
    const char* path = request.operands[0];
    const char* key = request.operands[1];
    std::int64_t typedDefault = 0;
    if (request.defaultValue != nullptr && request.type != Type::text &&
        !typedValue(request.type, request.defaultValue, typedDefault))
        return fail(std::string("default '") + request.defaultValue +
                    "' is no decimal number in the range of type " + typeName(request.type));
    auto found = [&](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::putchar('\n');
        return exitDone;
    };
    auto absent = [&]() {
        if (request.defaultValue == nullptr)
            return exitNotFound;
        if (request.type == Type::text)
            return found(request.defaultValue);
        return found(std::to_string(typedDefault));
    };

    IniFile profile;
    StandardInputCopy input;
    bool missing = false;
    if (int status = openForReading(profile, path, input, missing); status != exitDone)
        return missing ? absent() : status;
    profile.setMatching(request.prefix ? IniFile::Matching::prefix : IniFile::Matching::exact);
    // Each type's own read answers in one scan of the profile where it can tell an absent key.
    switch (request.type) {
    case Type::text: {
        // Every byte of the value, a NUL byte among them, as the dumps give it.
        const char* value = profile.readString(request.section, key, nullptr);
        return value != nullptr ? found(profile.valueRead()) : absent();
    }
    case Type::boolean: {
        // A value that is no flag has no result of this type, as an absent key.
        constexpr int neither = 2;
        int flag = profile.readBool(request.section, key, neither);
        return flag == neither ? absent() : found(std::to_string(flag));
    }
    case Type::longNumber:
    case Type::intNumber:
        // A number read gives its default for an absent key, which is the answer when a
        // default was asked for; without one, absence is told by the text read first.
        if (request.defaultValue == nullptr &&
            profile.readString(request.section, key, nullptr) == nullptr)
            return absent();
        if (request.type == Type::longNumber)
            return found(std::to_string(
                profile.readLong(request.section, key, static_cast<std::int32_t>(typedDefault))));
        return found(std::to_string(
            profile.readInt(request.section, key, static_cast<std::int16_t>(typedDefault))));
    }
    return exitFailed;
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

// Checks every edit, then opens the profile (creating it when asked) and makes them all in
// one rewrite. Nothing is opened for edits that cannot be stored, so that a profile is never
// created, or an empty one deleted on closing, for nothing.
int applyEdits(const char* path, bool create, bool prefix, const IniFile::Edits& edits) {
    IniFile profile;
    if (std::string loss = profile.unstorable(edits); !loss.empty())
        return fail(std::string("cannot write ") + path + ": " + loss);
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

int runSet(const Request& request) {
    const char* path = request.operands[0];
    IniFile::Edits edits;
    std::vector<std::string> values;
    values.reserve(request.operands.size() / 2);
    for (std::size_t i = 1; i + 1 < request.operands.size(); i += 2) {
        const char* value = request.operands[i + 1];
        if (request.type != Type::text) {
            std::int64_t number = 0;
            if (!typedValue(request.type, value, number))
                return fail(std::string("value '") + value +
                            "' is no decimal number in the range of type " +
                            typeName(request.type));
            values.push_back(request.type == Type::boolean ? (number != 0 ? "True" : "False")
                                                           : std::to_string(number));
            value = values.back().c_str();
        }
        edits.set(request.section, request.operands[i], value);
    }
    return applyEdits(path, true, request.prefix, edits);
}

int runDel(const Request& request) {
    const char* path = request.operands[0];
    IniFile::Edits edits;
    for (std::size_t i = 1; i < request.operands.size(); ++i)
        edits.remove(request.section, request.operands[i]);
    return applyEdits(path, false, request.prefix, edits);
}

int runDelSection(const Request& request) {
    const char* path = request.operands[0];
    IniFile::Edits edits;
    edits.removeSection(request.operands[1]);
    return applyEdits(path, false, false, edits);
}

int runMerge(const Request& request) {
    const char* path = request.operands[0];
    const char* sourceName = request.operands[1];
    IniFile source;
    StandardInputCopy input;
    bool missing = false;
    if (int status = openForReading(source, sourceName, input, missing); status != exitDone)
        return missing ? failWith("cannot read", sourceName, "No such file or directory") : status;
    // The keys above the first header of the source go above the first header of the file.
    IniFile::Edits edits;
    std::string current;
    source.forEachSectionKey([&](std::string_view section) { current.assign(section); },
                             [&](std::string_view, std::string_view key, std::string_view value) {
                                 edits.set(current.c_str(), std::string(key).c_str(),
                                           std::string(value).c_str());
                             });
    source.close();
    return applyEdits(path, true, false, edits);
}

// The variables that a POSIX shell, bash, ksh or zsh reads itself (for its search paths, its
// prompts and traces, the files it runs at start, how it splits words, what the dynamic
// loader and the locale do) or keeps read-only: a shell dump that assigned one would change
// what the caller's shell does next. Names are compared without regard to case, since zsh
// ties the lower-case path, cdpath, fpath, ... to the upper-case ones.
constexpr std::string_view shellOwnNames[] = {
    "BASHOPTS",
    "BASHPID",
    "CDPATH",
    "COLUMNS",
    "ENV",
    "EUID",
    "FCEDIT",
    "FPATH",
    "GLOBIGNORE",
    "HISTFILE",
    "HOME",
    "IFS",
    "INPUTRC",
    "LANG",
    "LANGUAGE",
    "LINES",
    "MAIL",
    "MAILCHECK",
    "MAILPATH",
    "MANPATH",
    "NLSPATH",
    "OLDPWD",
    "OPTARG",
    "OPTIND",
    "PATH",
    "POSIXLY_CORRECT",
    "PPID",
    "PROMPT",
    "PROMPT_COMMAND",
    "PS0",
    "PS1",
    "PS2",
    "PS3",
    "PS4",
    "PSVAR",
    "PWD",
    "RPROMPT",
    "RPS1",
    "SHELL",
    "SHELLOPTS",
    "TERM",
    "TMOUT",
    "TMPDIR",
    "UID",
    "ZDOTDIR",
};
// The families of such names, by how they begin.
constexpr std::string_view shellOwnPrefixes[] = {"BASH_", "DYLD_", "LC_", "LD_", "ZSH_"};

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

bool isShellOwnName(std::string_view name) {
    for (std::string_view own : shellOwnNames)
        if (sameLetters(name, own))
            return true;
    for (std::string_view family : shellOwnPrefixes)
        if (name.size() > family.size() && sameLetters(name.substr(0, family.size()), family))
            return true;
    return false;
}

bool isShellName(std::string_view key) {
    if (key.empty() || (key[0] >= '0' && key[0] <= '9'))
        return false;
    for (char c : key)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9')))
            return false;
    return true;
}

void appendShellQuoted(std::string& out, std::string_view value) {
    out += '\'';
    for (std::size_t at = 0;;) {
        std::size_t quote = value.find('\'', at);
        out += value.substr(at, quote - at);
        if (quote == std::string_view::npos)
            break;
        out += "'\\''";
        at = quote + 1;
    }
    out += '\'';
}

// The length of the valid UTF-8 sequence at text[0], or 0 when none begins there.
std::size_t utf8Length(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length;
    unsigned minimum;
    unsigned code;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// A JSON string of the text: valid UTF-8 as it is (quote, backslash and controls escaped),
// and each byte that is not part of valid UTF-8 as the escape \uDCXX of its value XX (the
// convention of Python's "surrogateescape"), so that every byte can be told back.
void putJsonString(Output& out, std::string_view text) {
    out.put('"');
    char escape[8];
    for (std::size_t at = 0; at < text.size();) {
        // A run of printable ASCII that needs no escape goes out as it is.
        std::size_t plain = at;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f &&
               text[plain] != '"' && text[plain] != '\\')
            ++plain;
        if (plain > at) {
            out.put(text.substr(at, plain - at));
            at = plain;
            continue;
        }
        auto c = static_cast<unsigned char>(text[at]);
        std::size_t length = utf8Length(text.substr(at));
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\udc%02x", c);
            out.put(escape);
            ++at;
        } else if (c == '"' || c == '\\') {
            out.put('\\');
            out.put(static_cast<char>(c));
            ++at;
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out.put(escape);
            ++at;
        } else {
            out.put(text.substr(at, length));
            at += length;
        }
    }
    out.put('"');
}

// Whether the entry's line is, byte for byte, what the ini format makes of the entry: "[name]",
// "key = value" or (without value) "key", then a line feed.
bool isAsDumped(const IniFile::Entry& entry) {
    const char* line = entry.line.data();
    const char* lineEnd = line + entry.line.size();
    std::size_t name = entry.name.size();
    if (entry.isSection)
        return lineEnd == line + name + 3 && line[0] == '[' && entry.name.data() == line + 1 &&
               line[name + 1] == ']' && lineEnd[-1] == '\n';
    if (entry.name.data() != line)
        return false;
    // The value, when there is one, ends the line just before its line feed.
    const char* value = entry.value.data();
    if (entry.value.empty())
        return lineEnd == line + name + 1 && lineEnd[-1] == '\n';
    return value == line + name + 3 && value + entry.value.size() + 1 == lineEnd &&
           lineEnd[-1] == '\n' && line[name] == ' ' && line[name + 1] == '=' &&
           line[name + 2] == ' ';
}

// Lists sections, keys or keys with values in one pass over the profile.
int runRead(const Request& request) {
    const char* path = request.operands[0];
    IniFile profile;
    StandardInputCopy input;
    bool missing = false;
    if (int status = openForReading(profile, path, input, missing); status != exitDone)
        return missing ? failWith("cannot read", path, "No such file or directory") : status;
    profile.setMatching(IniFile::Matching::exact);
    Output out(stdout);
    std::vector<std::string> notNames;
    int found = 1;
    if (request.command == "sections") {
        profile.forEachSection([&](std::string_view section) {
            out.put(section);
            out.put('\n');
        });
    } else if (request.command == "keys") {
        found = profile.forEachKey(request.section,
                                   [&](std::string_view, std::string_view key, std::string_view) {
                                       out.put(key);
                                       out.put('\n');
                                   });
    } else if (request.format == Format::sh) {
        // Nothing goes out before the whole profile is read: a line longer than a piece
        // stops the dump, since any piece of it may have been read as a key of its own.
        std::string assignments;
        std::int64_t longLine = 0;
        std::string prefix = request.namePrefix != nullptr ? request.namePrefix : "";
        std::string name;
        found = profile.forEachKey(
            request.section,
            [&](std::string_view, std::string_view key, std::string_view value) {
                if (longLine != 0)
                    return;
                name.assign(prefix).append(key);
                if (!isShellName(name))
                    notNames.push_back("key '" + std::string(key) + "' in " + path +
                                       " is no shell name; it was left out");
                else if (isShellOwnName(name))
                    notNames.push_back("key '" + std::string(key) + "' in " + path +
                                       " names a variable of the shell itself; it was left out "
                                       "(--prefix puts every name under a prefix)");
                else if (value.find('\0') != std::string_view::npos)
                    notNames.push_back("the value of key '" + std::string(key) + "' in " + path +
                                       " holds a NUL byte, which no shell variable can; it was "
                                       "left out");
                else {
                    assignments += name;
                    assignments += '=';
                    appendShellQuoted(assignments, value);
                    assignments += '\n';
                }
            },
            [&](std::int64_t number) {
                if (longLine == 0)
                    longLine = number;
            });
        if (longLine != 0) {
            profile.close();
            return fail("line " + std::to_string(longLine) + " of " + path +
                        " is longer than 1023 characters, which a shell dump would cut into "
                        "pieces; nothing was dumped");
        }
        out.put(assignments);
    } else {
        // ini, lines and json name the section of every key.
        bool anySection = false;
        bool anyKey = false;
        auto onSection = [&](std::string_view section) {
            if (request.format == Format::ini) {
                out.put('[');
                out.put(section);
                out.put("]\n");
            } else if (request.format == Format::json) {
                out.put(anyKey ? "\n  },\n  " : anySection ? "},\n  " : "{\n  ");
                putJsonString(out, section);
                out.put(": {");
            }
            anySection = true;
            anyKey = false;
        };
        // Each format's key line, chosen once for every key.
        IniFile::KeyVisitor onKey;
        if (request.format == Format::json) {
            onKey = [&](std::string_view section, std::string_view key, std::string_view value) {
                if (!anySection)
                    onSection(section);
                out.put(anyKey ? ",\n    " : "\n    ");
                putJsonString(out, key);
                out.put(": ");
                putJsonString(out, value);
                anyKey = true;
            };
        } else if (request.format == Format::lines) {
            onKey = [&](std::string_view section, std::string_view key, std::string_view value) {
                out.put('[');
                out.put(section);
                out.put("] ");
                out.putLine(key, " = ", value);
                anyKey = true;
            };
        } else {
            onKey = [&](std::string_view, std::string_view key, std::string_view value) {
                out.putLine(key, value.empty() ? std::string_view() : " = ", value);
                anyKey = true;
            };
        }
        if (request.section != nullptr) {
            bool started = false;
            found = profile.forEachKey(
                request.section,
                [&](std::string_view section, std::string_view key, std::string_view value) {
                    if (!started)
                        onSection(section);
                    started = true;
                    onKey(section, key, value);
                });
            // A section without keys still shows.
            if (found == 1 && !started)
                onSection(request.section);
        } else if (request.format == Format::ini) {
            // A line already in the form the dump gives it goes out as it stands, with the
            // lines next to it in one copy.
            profile.forEachEntry([&](const IniFile::Entry* run, std::size_t count) {
                std::span<const IniFile::Entry> entries(run, count);
                const char* same = nullptr; // where the lines to copy begin
                const char* sameEnd = nullptr;
                for (const IniFile::Entry& entry : entries) {
                    if (isAsDumped(entry)) {
                        if (entry.line.data() != sameEnd) {
                            out.put(
                                std::string_view(same, static_cast<std::size_t>(sameEnd - same)));
                            same = entry.line.data();
                        }
                        sameEnd = entry.line.data() + entry.line.size();
                        continue;
                    }
                    out.put(std::string_view(same, static_cast<std::size_t>(sameEnd - same)));
                    same = sameEnd = nullptr;
                    if (entry.isSection)
                        onSection(entry.name);
                    else
                        onKey(std::string_view(), entry.name, entry.value);
                }
                out.put(std::string_view(same, static_cast<std::size_t>(sameEnd - same)));
            });
        } else {
            profile.forEachSectionKey(onSection, onKey);
        }
        if (request.format == Format::json)
            out.put(!anySection ? "{}\n" : anyKey ? "\n  }\n}\n" : "}\n}\n");
    }
    profile.close();
    if (!out.finish())
        return failWith("cannot write", "standard output", out.reason());
    for (const std::string& message : notNames)
        tell(message);
    if (!notNames.empty())
        return exitFailed;
    return found == 1 ? exitDone : exitNotFound;
}

struct CommandSpec {
    const char* name;
    std::vector<OptionSpec> options;
    std::size_t fewest; // operands
    std::size_t most;   // operands; 0: no bound
    bool pairs;         // after FILE, the operands come in pairs
    int (*run)(const Request&);
};

const OptionSpec sectionOption{'s', "section", true};
const OptionSpec typeOption{'t', "type", true};
const OptionSpec defaultOption{'d', "default", true};
const OptionSpec prefixOption{'p', "prefix", false};
const OptionSpec formatOption{'f', "format", true};
const OptionSpec helpOption{'h', "help", false};
// Long only: -p is the prefix rule of get, set and del.
const OptionSpec namePrefixOption{'\0', "prefix", true};

const CommandSpec commands[] = {
    {"get",
     {sectionOption, typeOption, defaultOption, prefixOption, helpOption},
     2,
     2,
     false,
     runGet},
    {"set", {sectionOption, typeOption, prefixOption, helpOption}, 3, 0, true, runSet},
    {"del", {sectionOption, prefixOption, helpOption}, 2, 0, false, runDel},
    {"sections", {helpOption}, 1, 1, false, runRead},
    {"keys", {sectionOption, helpOption}, 1, 1, false, runRead},
    {"dump", {sectionOption, formatOption, namePrefixOption, helpOption}, 1, 1, false, runRead},
    {"del-section", {helpOption}, 2, 2, false, runDelSection},
    {"merge", {helpOption}, 2, 2, false, runMerge},
};

int showUsage() {
    std::fputs(usageText, stdout);
    return std::fflush(stdout) == 0 ? exitDone : exitFailed;
}

} // namespace

int inifileMain(int argc, char** argv) {
    if (argc < 2)
        return usageError("no command");
    std::string_view first = argv[1];
    if (first == "--help" || first == "-h")
        return showUsage();
    if (first == "--version") {
        std::printf("inifile %s\n", VORLEX_VERSION);
        return std::fflush(stdout) == 0 ? exitDone : exitFailed;
    }
    const CommandSpec* command = nullptr;
    for (const CommandSpec& candidate : commands)
        if (first == candidate.name)
            command = &candidate;
    if (command == nullptr)
        return usageError("unknown command '" + std::string(first) + "'");

    ParsedArguments parsed;
    std::string problem = parseArguments(argc, argv, 2, command->options, parsed);
    if (!problem.empty())
        return usageError(std::string(command->name) + ": " + problem);
    Request request;
    request.command = command->name;
    for (const auto& [letter, value] : parsed.options) {
        switch (letter) {
        case 'h':
            return showUsage();
        case 's':
            request.section = value;
            break;
        case 'd':
            request.defaultValue = value;
            break;
        case 'p':
            request.prefix = true;
            break;
        case '\0':
            request.namePrefix = value;
            break;
        case 't':
            if (std::strcmp(value, "bool") == 0)
                request.type = Type::boolean;
            else if (std::strcmp(value, "long") == 0)
                request.type = Type::longNumber;
            else if (std::strcmp(value, "int") == 0)
                request.type = Type::intNumber;
            else
                return usageError(std::string(command->name) + ": type must be bool, long or int");
            break;
        case 'f':
            if (std::strcmp(value, "ini") == 0)
                request.format = Format::ini;
            else if (std::strcmp(value, "lines") == 0)
                request.format = Format::lines;
            else if (std::strcmp(value, "sh") == 0)
                request.format = Format::sh;
            else if (std::strcmp(value, "json") == 0)
                request.format = Format::json;
            else
                return usageError(std::string(command->name) +
                                  ": format must be ini, lines, sh or json");
            break;
        default:
            break;
        }
    }
    if (request.namePrefix != nullptr) {
        if (request.format != Format::sh)
            return usageError(std::string(command->name) + ": --prefix is for -f sh");
        if (!isShellName(request.namePrefix))
            return usageError(std::string(command->name) + ": --prefix '" + request.namePrefix +
                              "' is no shell name");
    }
    request.operands = parsed.operands;
    std::size_t count = request.operands.size();
    if (count < command->fewest || (command->most != 0 && count > command->most) ||
        (command->pairs && (count - 1) % 2 != 0))
        return usageError(std::string(command->name) + ": wrong number of operands");
    if (*request.operands[0] == '\0')
        return usageError(std::string(command->name) + ": empty file name");
    bool writes = command->run != runGet && command->run != runRead;
    if (writes && std::strcmp(request.operands[0], "-") == 0)
        return usageError(std::string(command->name) + ": FILE '-' is for reading commands");
    // What is looked up must be something a profile can hold: the same round trip a write
    // checks tells a key or section that no line of a file could match.
    if (request.section != nullptr && *request.section == '\0')
        return usageError(std::string(command->name) + ": empty section name");
    if (command->run == runGet || command->run == runDel) {
        IniFile checker;
        for (std::size_t i = 1; i < count; ++i) {
            std::string loss = checker.unstorable(request.section, request.operands[i], "");
            if (!loss.empty())
                return usageError(std::string(command->name) + ": " + loss);
        }
    }
    if (command->run == runDelSection && *request.operands[1] == '\0')
        return usageError(std::string(command->name) + ": empty section name");
    return command->run(request);
}
