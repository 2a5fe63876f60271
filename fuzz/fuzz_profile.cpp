// IniFile against the model of the profile format: a profile and a list of operations decoded
// from the input run through the class, every answer is compared with the model's, and after
// every operation the file on disk (its presence, its bytes, nothing left beside it).
//
// Input: the profile's bytes up to the first 0x00, then one operation a line ("\n"), its
// fields separated by "|" (escapes and runs as in input.h):
//   r b l i    readString, readBool, readLong, readInt:   KEY  or  SECTION|KEY
//   w          writeString:                                KEY|VALUE  or  SECTION|KEY|VALUE
//   d          writeString with no value (removes):        KEY  or  SECTION|KEY
//   B L I      writeBool, writeLong, writeInt of a number: KEY|N  or  SECTION|KEY|N
//   c C o      close, then open without / with creating / for reading only
//   x X        another process puts new bytes in place:    BYTES (x renames a new file over
//              the profile, X rewrites it in place with a size of its own)
//   m          matching for later operations:              "e..." exact, anything else prefix
//   a          apply, in one rewrite, the edits that follow in the fields, each one of
//              s|SECTION|KEY|VALUE  S|KEY|VALUE  (set)   r|SECTION|KEY  R|KEY  (remove)
//              D|SECTION  (remove the section)
// A first line "@EXT" names the profile p.EXT instead of p.ini.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input.h"
#include "profile_model.h"
#include "vorlex/inifile.h"
#include "workdir.h"

namespace {

// Beyond the reader's first block of 256 KiB and a piece, and not much more: a profile's size
// costs every operation of the input.
constexpr std::size_t profileLimit = 320 * 1024;
constexpr std::size_t fieldLimit = 1 << 14;
constexpr std::size_t operationLimit = 48;

struct Operation {
    char kind = 0;
    std::vector<std::string> fields;
};

// A text for the report: escaped, and cut when long.
std::string shown(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < 300; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c < 127 && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    if (text.size() > 300)
        out += "...(" + std::to_string(text.size()) + " bytes)";
    return out + "\"";
}

[[noreturn]] void mismatch(std::size_t index, const Operation& op, const std::string& what) {
    std::fprintf(stderr, "fuzz_profile: operation %zu '%c'", index, op.kind);
    for (const auto& field : op.fields)
        std::fprintf(stderr, " %s", shown(field).c_str());
    std::fprintf(stderr, ": %s\n", what.c_str());
    fuzz_workdir::removeAll();
    std::abort();
}

std::string fileBytes(const std::filesystem::path& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0)
            bytes.append(block, got);
        std::fclose(file);
    }
    return bytes;
}

// A text that a write may store: one that leaves the line structure alone (the writes refuse
// any other).
bool storable(const std::string& text) {
    return text.find_first_of("\r\n\x1a") == std::string::npos;
}

std::string cText(std::string text) {
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::vector<Operation> decodeOperations(fuzz_input::Decoder& input) {
    std::vector<Operation> operations;
    while (!input.atEnd() && operations.size() < operationLimit) {
        Operation op;
        int first = input.raw();
        if (first == '\n')
            continue;
        op.kind = static_cast<char>(first);
        int delimiter = '|';
        while (delimiter == '|') {
            std::string field;
            delimiter = input.field(field, op.kind == 'x' || op.kind == 'X' ? "\n" : "|\n",
                                    op.kind == 'x' || op.kind == 'X' ? profileLimit : fieldLimit);
            op.fields.push_back(std::move(field));
        }
        operations.push_back(std::move(op));
    }
    return operations;
}

// The profile's name from a first "@EXT" line, letters and digits only.
std::string profileName(std::vector<Operation>& operations) {
    std::string extension = "ini";
    if (!operations.empty() && operations[0].kind == '@') {
        std::string wanted = operations[0].fields.empty() ? "" : operations[0].fields[0];
        extension.clear();
        for (char c : wanted)
            if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) &&
                extension.size() < 3)
                extension += c;
        operations.erase(operations.begin());
    }
    return extension.empty() ? "p" : "p." + extension;
}

class Run {
public:
    Run(const std::filesystem::path& dir, const std::string& name, std::string initial)
        : dir(dir), path(dir / name), bytes(std::move(initial)) {
        testing_support::writeFile(path.string(), bytes);
        profile.setFileName(path.c_str(), nullptr);
        open = profile.open(0) == 1;
        if (!open)
            report("open of an existing profile failed");
    }

    void perform(std::size_t position, const Operation& operation) {
        index = position;
        op = &operation;
        const auto& f = operation.fields;
        // SECTION|KEY|REST or KEY|REST: which fields are which, by how many an operation has.
        auto arguments = [&](std::size_t withoutSection, std::optional<std::string>& section,
                             std::string& key, std::string& rest) {
            std::size_t at = 0;
            if (f.size() > withoutSection)
                section = cText(f[at++]);
            key = at < f.size() ? cText(f[at++]) : "";
            rest = at < f.size() ? cText(f[at]) : "";
        };
        std::optional<std::string> section;
        std::string key, rest;
        switch (operation.kind) {
        case 'r':
        case 'b':
        case 'l':
        case 'i':
            arguments(1, section, key, rest);
            read(operation.kind, section, key);
            checkDisk(false);
            return;
        case 'w':
        case 'B':
        case 'L':
        case 'I':
            arguments(2, section, key, rest);
            write(operation.kind, section, key, rest);
            break;
        case 'd':
            arguments(1, section, key, rest);
            write('d', section, key, rest);
            break;
        case 'c':
        case 'C':
            reopen(operation.kind == 'C');
            break;
        case 'o':
            reopen(false, true);
            break;
        case 'x':
        case 'X':
            replace(operation.kind == 'x', f.empty() ? "" : f[0]);
            break;
        case 'm':
            exact = !f.empty() && !f[0].empty() && f[0][0] == 'e';
            profile.setMatching(exact ? IniFile::Matching::exact : IniFile::Matching::prefix);
            cached.reset();
            break;
        case 'a':
            apply(f);
            break;
        default:
            return;
        }
        checkDisk();
    }

private:
    [[noreturn]] void report(const std::string& what) {
        static const Operation none{'-', {}};
        mismatch(index, op != nullptr ? *op : none, what);
    }

    void read(char kind, const std::optional<std::string>& section, const std::string& key) {
        // A line end in a key or section is outside what a lookup promises: the scans see a
        // CR LF as it stands in the file, so such a key may match where the rules say no.
        if ((section && section->find_first_of("\r\n") != std::string::npos) ||
            key.find_first_of("\r\n") != std::string::npos)
            return;
        const char* sectionText = section ? section->c_str() : nullptr;
        const std::string* sectionModel = section ? &*section : nullptr;
        const std::optional<std::string> value =
            open ? model().lookup(sectionModel, key) : std::nullopt;
        switch (kind) {
        case 'r': {
            static const char defaultText[] = "(default)";
            const char* got = profile.readString(sectionText, key.c_str(), defaultText);
            if (!value) {
                if (got != defaultText)
                    report("readString gave " + shown(got != nullptr ? got : "(null)") +
                           ", not the default itself");
            } else if (got == defaultText || got == nullptr || *value != got) {
                report("readString gave " + shown(got != nullptr ? got : "(null)") + ", expected " +
                       shown(*value));
            }
            break;
        }
        case 'b': {
            const int got = profile.readBool(sectionText, key.c_str(), -7);
            const int expected = profile_model::flagOf(value, -7);
            if (got != expected)
                report("readBool gave " + std::to_string(got) + ", expected " +
                       std::to_string(expected));
            break;
        }
        case 'l': {
            const std::int32_t got = profile.readLong(sectionText, key.c_str(), -424242);
            const std::int32_t expected = profile_model::numberOf(value, -424242);
            if (got != expected)
                report("readLong gave " + std::to_string(got) + ", expected " +
                       std::to_string(expected));
            break;
        }
        default: {
            const std::int16_t got = profile.readInt(sectionText, key.c_str(), -4242);
            const std::int16_t expected =
                profile_model::shortOf(profile_model::numberOf(value, -4242));
            if (got != expected)
                report("readInt gave " + std::to_string(got) + ", expected " +
                       std::to_string(expected));
            break;
        }
        }
    }

    void write(char kind, const std::optional<std::string>& section, const std::string& key,
               const std::string& rest) {
        // What no line can hold is refused, with its reason, and the file stays as it was; a
        // removal and the typed writes store no text of their own.
        const bool refused =
            (section && !storable(*section)) || !storable(key) || (kind == 'w' && !storable(rest));
        const char* sectionText = section ? section->c_str() : nullptr;
        std::optional<std::string> value;
        int done;
        const long long number = std::strtoll(rest.c_str(), nullptr, 0);
        switch (kind) {
        case 'w':
            value = rest;
            done = profile.writeString(sectionText, key.c_str(), rest.c_str());
            break;
        case 'd':
            done = profile.writeString(sectionText, key.c_str(), nullptr);
            break;
        case 'B':
            value = number != 0 ? "True" : "False";
            done = profile.writeBool(sectionText, key.c_str(), number != 0 ? 1 : 0);
            break;
        case 'L': {
            const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
            value = std::to_string(n);
            done = profile.writeLong(sectionText, key.c_str(), n);
            break;
        }
        default: {
            const auto n = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
            value = std::to_string(n);
            done = profile.writeInt(sectionText, key.c_str(), n);
            break;
        }
        }
        if (done != (open && !readingOnly && !refused ? 1 : 0))
            report("write returned " + std::to_string(done));
        if (refused && open && !readingOnly && profile.lastError().empty())
            report("a refused write gave no reason");
        if (open && !readingOnly && !refused)
            setBytes(profile_model::bytesOf(
                model().written(section ? &*section : nullptr, key, value ? &*value : nullptr)));
    }

    struct Edit {
        enum class Kind { set, remove, removeSection };
        Kind kind;
        std::optional<std::string> section;
        std::string key;
        std::string value;
    };

    // Whether a key line that unstorable accepted reads back as it was written: under its
    // header, and as the file's first line, by either matching rule.
    void checkReadsBack(const Edit& edit) {
        std::string line = edit.key + (edit.value.empty() ? "" : " = " + edit.value) + "\n";
        std::vector<std::pair<std::string, const std::string*>> files = {{line, nullptr}};
        if (edit.section)
            files.emplace_back("[" + *edit.section + "]\n" + line, &*edit.section);
        for (const auto& [text, section] : files)
            for (bool exactRule : {false, true}) {
                const auto got = profile_model::Profile(profile_model::bytesOf(text), exactRule)
                                     .lookup(section, edit.key);
                if (got != edit.value)
                    report("unstorable accepted the key line " + shown(line) +
                           (section ? " under its header" : "") + ", but " +
                           (exactRule ? "an exact" : "a prefix") + " lookup reads " +
                           (got ? shown(*got) : "nothing"));
            }
    }

    void apply(const std::vector<std::string>& f) {
        std::vector<Edit> list;
        for (std::size_t i = 0; i < f.size();) {
            const std::string& kind = f[i];
            const std::size_t needs = kind == "s" ? 4 : kind == "S" || kind == "r" ? 3 : 2;
            if ((kind != "s" && kind != "S" && kind != "r" && kind != "R" && kind != "D") ||
                i + needs > f.size())
                break;
            Edit edit;
            edit.kind = kind == "s" || kind == "S" ? Edit::Kind::set
                        : kind == "D"              ? Edit::Kind::removeSection
                                                   : Edit::Kind::remove;
            std::size_t at = i + 1;
            if (kind == "s" || kind == "r" || kind == "D")
                edit.section = cText(f[at++]);
            if (kind != "D")
                edit.key = cText(f[at++]);
            if (edit.kind == Edit::Kind::set)
                edit.value = cText(f[at++]);
            list.push_back(std::move(edit));
            i += needs;
        }
        IniFile::Edits edits;
        bool refused = false;
        for (const Edit& edit : list) {
            const char* section = edit.section ? edit.section->c_str() : nullptr;
            if (edit.kind == Edit::Kind::set)
                edits.set(section, edit.key.c_str(), edit.value.c_str());
            else if (edit.kind == Edit::Kind::remove)
                edits.remove(section, edit.key.c_str());
            else
                edits.removeSection(section);
            // A section's removal asks only that the section be a name a header can hold.
            const char* key = edit.kind == Edit::Kind::removeSection ? "key" : edit.key.c_str();
            if (!profile.unstorable(section, key, edit.value.c_str()).empty())
                refused = true;
            else if (edit.kind == Edit::Kind::set)
                checkReadsBack(edit);
        }
        const int done = profile.apply(edits);
        if (done != (open && !readingOnly && !refused ? 1 : 0))
            report("apply returned " + std::to_string(done) +
                   (refused ? ", with an edit that unstorable refuses" : ""));
        if (!open || readingOnly || refused)
            return;
        // The profile then holds the batch's result with CR LF line ends: unchanged when it had
        // that form already, else rewritten to it.
        profile_model::Batch batch(model().textSeen(), exact);
        for (const Edit& edit : list) {
            const std::string* section = edit.section ? &*edit.section : nullptr;
            if (edit.kind == Edit::Kind::set)
                batch.set(section, edit.key, edit.value);
            else if (edit.kind == Edit::Kind::remove)
                batch.remove(section, edit.key);
            else
                batch.removeSection(*section);
        }
        setBytes(profile_model::bytesOf(batch.text()));
    }

    // Closes the profile (deleting it when empty, unless it was open for reading only), then
    // opens it again: for reading alone, or for writing too, creating it when asked.
    void reopen(bool create, bool forReading = false) {
        profile.close();
        if (open && !readingOnly && present && bytes.empty())
            present = false;
        open = false;
        checkDisk();
        readingOnly = forReading;
        if (forReading) {
            const int got = profile.openForReading();
            open = present;
            if (got != (open ? 1 : 0))
                report("openForReading returned " + std::to_string(got));
            return;
        }
        const int got = profile.open(create ? 1 : 0);
        if (!present && create) {
            present = true;
            setBytes("");
        }
        open = present;
        if (got != (open ? 1 : 0))
            report("open returned " + std::to_string(got));
    }

    void replace(bool byRename, std::string content) {
        if (byRename) {
            const std::filesystem::path fresh = dir / "other-writer";
            testing_support::writeFile(fresh.string(), content);
            std::filesystem::rename(fresh, path);
        } else {
            // A size of its own, so that the change shows in the file's size as well.
            if (present && content.size() == bytes.size())
                content += '\n';
            testing_support::writeFile(path.string(), content);
        }
        setBytes(std::move(content));
        present = true;
    }

    // The model of the bytes the file is to hold, made again only when they change.
    const profile_model::Profile& model() {
        if (!cached)
            cached = std::make_unique<profile_model::Profile>(bytes, exact);
        return *cached;
    }

    void setBytes(std::string now) {
        bytes = std::move(now);
        cached.reset();
    }

    // Checks the directory: the profile there or not, as the model says, and nothing beside
    // it; and the profile's bytes, or after a read only their number.
    void checkDisk(bool wholeBytes = true) {
        std::error_code error;
        const bool exists = std::filesystem::exists(path, error);
        if (exists != present)
            report(present ? "the profile is gone" : "the profile is still there");
        if (present && !wholeBytes) {
            if (std::filesystem::file_size(path, error) != bytes.size())
                report("a read changed the file's size");
        } else if (present) {
            const std::string got = fileBytes(path);
            if (got != bytes)
                report("the file holds " + shown(got) + ", expected " + shown(bytes));
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir, error))
            if (entry.path() != path)
                report("left beside the profile: " + entry.path().filename().string());
    }

    std::filesystem::path dir;
    std::filesystem::path path;
    std::string bytes;
    std::unique_ptr<profile_model::Profile> cached;
    bool exact = false; // the matching rule the object was set to
    bool present = true;
    bool open = false;
    bool readingOnly = false; // opened by openForReading
    IniFile profile;
    std::size_t index = 0;
    const Operation* op = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Decoder input(data, size);
    std::string initial;
    input.field(initial, std::string_view("\0", 1), profileLimit);
    std::vector<Operation> operations = decodeOperations(input);
    const std::string name = profileName(operations);

    const std::filesystem::path& dir = fuzz_workdir::emptied();
    Run run(dir, name, std::move(initial));
    for (std::size_t i = 0; i < operations.size(); ++i)
        run.perform(i, operations[i]);
    return 0;
}
