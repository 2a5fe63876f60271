// The dump formats: ini (the profile's own form), lines, sh and json.
#include <cstdio>
#include <span>

#include "command_internal.h"

namespace inifile_command {

namespace {

// What a format makes of the sections and keys of a dump, in file order.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void section(std::string_view name) = 0;
    virtual void key(std::string_view section, std::string_view key, std::string_view value) = 0;
    // The scope is the lines above the first header, which have no header line: told before
    // their keys, if any.
    virtual void top() {}
};

// Gives the sink the request's scope, without regard to --match: the section of -s with its
// keys (a section without keys still shows), or every section with its keys, the keys above
// the first header first.
int walkAll(const Request& request, Listed& profile, Sink& sink) {
    KeyVisit onKey = [&](std::string_view section, std::string_view key, std::string_view value) {
        sink.key(section, key, value);
    };
    if (request.section == nullptr) {
        profile.forEachSection([&](std::string_view section) { sink.section(section); }, onKey);
        return exitDone;
    }
    if (isTopScope(request.section)) {
        sink.top();
        profile.forEachKey(request.section, onKey);
        return exitDone;
    }
    bool started = false;
    bool found =
        profile.forEachKey(request.section, [&](std::string_view section, std::string_view key,
                                                std::string_view value) {
            if (!started)
                sink.section(section);
            started = true;
            sink.key(section, key, value);
        });
    // A section without keys still shows.
    if (found && !started)
        sink.section(request.section);
    return found ? exitDone : exitNotFound;
}

// Passes on the keys the request keeps; a section goes on before its first kept key, or at
// once when -s names it.
class KeptKeys : public Sink {
public:
    KeptKeys(const Request& request, Sink& sink)
        : request_(request), sink_(sink), atOnce_(request.section != nullptr) {}
    void section(std::string_view name) override {
        if (atOnce_) {
            sink_.section(name);
            return;
        }
        pending_.assign(name);
        waiting_ = true;
    }
    void key(std::string_view section, std::string_view key, std::string_view value) override {
        if (!kept(request_, key))
            return;
        if (waiting_)
            sink_.section(pending_);
        waiting_ = false;
        sink_.key(section, key, value);
    }
    void top() override { sink_.top(); }

private:
    const Request& request_;
    Sink& sink_;
    bool atOnce_;
    bool waiting_ = false;
    std::string pending_;
};

// Gives the sink the request's scope, with the keys --match keeps.
int walk(const Request& request, Listed& profile, Sink& sink) {
    if (!request.match)
        return walkAll(request, profile, sink);
    KeptKeys keys(request, sink);
    return walkAll(request, profile, keys);
}

class IniSink : public Sink {
public:
    explicit IniSink(Output& out) : out_(out) {}
    void section(std::string_view name) override {
        out_.put('[');
        out_.put(name);
        out_.put("]\n");
    }
    void key(std::string_view, std::string_view key, std::string_view value) override {
        out_.putLine(key, value.empty() ? std::string_view() : " = ", value);
    }

private:
    Output& out_;
};

class LinesSink : public Sink {
public:
    explicit LinesSink(Output& out) : out_(out) {}
    void section(std::string_view) override {}
    void key(std::string_view section, std::string_view key, std::string_view value) override {
        out_.put('[');
        out_.put(section);
        out_.put("] ");
        out_.putLine(key, " = ", value);
    }

private:
    Output& out_;
};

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

class JsonSink : public Sink {
public:
    explicit JsonSink(Output& out) : out_(out) {}
    void section(std::string_view name) override {
        out_.put(anyKey_ ? "\n  },\n  " : anySection_ ? "},\n  " : "{\n  ");
        putJsonString(out_, name);
        out_.put(": {");
        anySection_ = true;
        anyKey_ = false;
    }
    void key(std::string_view section, std::string_view key, std::string_view value) override {
        if (!anySection_)
            this->section(section);
        out_.put(anyKey_ ? ",\n    " : "\n    ");
        putJsonString(out_, key);
        out_.put(": ");
        putJsonString(out_, value);
        anyKey_ = true;
    }
    void top() override { section(""); }
    void end() { out_.put(!anySection_ ? "{}\n" : anyKey_ ? "\n  }\n}\n" : "}\n}\n"); }

private:
    Output& out_;
    bool anySection_ = false;
    bool anyKey_ = false;
};

} // namespace

int dumpIni(const Request& request, Listed& profile, Output& out) {
    IniSink sink(out);
    IniFile* lines = profile.lines();
    if (request.section != nullptr || request.match || lines == nullptr)
        return walk(request, profile, sink);
    // A line already in the form the dump gives it goes out as it stands, with the lines next
    // to it in one copy.
    lines->forEachEntry([&](const IniFile::Entry* run, std::size_t count) {
        std::span<const IniFile::Entry> entries(run, count);
        const char* same = nullptr; // where the lines to copy begin
        const char* sameEnd = nullptr;
        for (const IniFile::Entry& entry : entries) {
            if (isAsDumped(entry)) {
                if (entry.line.data() != sameEnd) {
                    out.put(std::string_view(same, static_cast<std::size_t>(sameEnd - same)));
                    same = entry.line.data();
                }
                sameEnd = entry.line.data() + entry.line.size();
                continue;
            }
            out.put(std::string_view(same, static_cast<std::size_t>(sameEnd - same)));
            same = sameEnd = nullptr;
            if (entry.isSection)
                sink.section(entry.name);
            else
                sink.key(std::string_view(), entry.name, entry.value);
        }
        out.put(std::string_view(same, static_cast<std::size_t>(sameEnd - same)));
    });
    return exitDone;
}

int dumpLines(const Request& request, Listed& profile, Output& out) {
    LinesSink sink(out);
    return walk(request, profile, sink);
}

int dumpJson(const Request& request, Listed& profile, Output& out) {
    JsonSink sink(out);
    int status = walk(request, profile, sink);
    sink.end();
    return status;
}

int dumpShell(const Request& request, Listed& profile, Output& out,
              std::vector<std::string>& leftOut) {
    const char* path = request.operands[0];
    std::string assignments;
    std::string prefix = request.namePrefix != nullptr ? request.namePrefix : "";
    std::string name;
    bool found = profile.forEachKey(request.section, [&](std::string_view, std::string_view key,
                                                         std::string_view value) {
        if (!kept(request, key))
            return;
        name.assign(prefix).append(key);
        if (!isShellName(name))
            leftOut.push_back("key '" + std::string(key) + "' in " + path +
                              " is no shell name; it was left out");
        // A prefix was taken only when no name it makes can be a shell's.
        else if (ShellClaim claim = prefix.empty() ? shellClaim(name) : ShellClaim::none;
                 claim != ShellClaim::none)
            leftOut.push_back("key '" + std::string(key) + "' in " + path +
                              (claim == ShellClaim::upperCase
                                   ? " has no lower-case letter, and such names are the "
                                     "shells'"
                                   : " names a variable a shell gives a meaning to") +
                              "; it was left out (--var-prefix puts every name under a prefix)");
        else if (value.find('\0') != std::string_view::npos)
            leftOut.push_back("the value of key '" + std::string(key) + "' in " + path +
                              " holds a NUL byte, which no shell variable can; it was "
                              "left out");
        else {
            assignments += name;
            assignments += '=';
            appendShellQuoted(assignments, value);
            assignments += '\n';
        }
    });
    out.put(assignments);
    return found ? exitDone : exitNotFound;
}

} // namespace inifile_command
