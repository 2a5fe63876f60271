// The path and in-place string routines against their stated rules, each string in a buffer of
// exactly the room the caller is to provide, so that the sanitizer sees any byte beyond it.
//
// Input: two bytes giving a position and a count (0xf0 and above stand for numbers near the
// largest size), then up to three texts separated by 0x00 (escapes and runs as in input.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "input.h"
#include "vorlex/support.h"

namespace {

[[noreturn]] void wrong(const char* routine, const std::string& what) {
    std::fprintf(stderr, "fuzz_paths: %s: %s\n", routine, what.c_str());
    std::abort();
}

std::size_t number(int byte) {
    if (byte < 0)
        return 0;
    if (byte >= 0xf0)
        return SIZE_MAX - static_cast<std::size_t>(0xff - byte);
    return static_cast<std::size_t>(byte);
}

bool separator(char c) { return c == '\\' || c == '/'; }

// A heap copy of the text with room for exactly size bytes, the terminator included.
std::unique_ptr<char[]> buffer(const std::string& text, std::size_t size) {
    auto room = std::make_unique<char[]>(size);
    std::memcpy(room.get(), text.c_str(), text.size() + 1);
    return room;
}

// The extension: the last dot, when at most three characters follow it and none separates.
std::size_t extensionAt(const std::string& path) {
    for (std::size_t back = 1; back <= 4 && back <= path.size(); ++back) {
        const char c = path[path.size() - back];
        if (separator(c))
            return std::string::npos;
        if (c == '.')
            return path.size() - back;
    }
    return std::string::npos;
}

void forceExtensionKeepsItsRule(const std::string& path, const std::string& extension) {
    const std::size_t dot = extensionAt(path);
    const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    std::string destination = "left over from before";
    support::forceExtension(destination, path.c_str(), extension.c_str());
    if (destination != stem + extension)
        wrong("forceExtension",
              "gave \"" + destination + "\" for \"" + path + "\", \"" + extension + "\"");
    support::forceExtension(destination, path.c_str(), nullptr);
    if (destination != stem)
        wrong("forceExtension", "gave \"" + destination + "\" for \"" + path + "\", none");
}

void pathOfFileKeepsItsRule(const std::string& first, const std::string& second) {
    auto expected = [](const std::string& path) -> std::string {
        std::size_t at = path.rfind('\\');
        if (at == std::string::npos)
            at = path.rfind('/');
        return at == std::string::npos ? ".\\" : path.substr(0, at + 1);
    };
    const std::string got = support::pathOfFile(first.c_str());
    if (got != expected(first))
        wrong("pathOfFile", "gave \"" + got + "\" for \"" + first + "\"");
    // Every call overwrites the one buffer: the second result is the second path's part.
    const char* again = support::pathOfFile(second.c_str());
    if (again != expected(second))
        wrong("pathOfFile", "gave \"" + std::string(again) + "\" for \"" + second + "\"");
}

void strDeleteKeepsItsRule(const std::string& text, std::size_t position, std::size_t count) {
    std::string expected = text;
    if (position < text.size())
        expected.erase(position, count < text.size() - position ? count : text.size() - position);
    auto room = buffer(text, text.size() + 1);
    if (support::strDelete(room.get(), position, count) != room.get() || expected != room.get())
        wrong("strDelete", "gave \"" + std::string(room.get()) + "\" for \"" + text + "\", " +
                               std::to_string(position) + ", " + std::to_string(count));
}

void strInsertKeepsItsRule(const std::string& text, const std::string& insert,
                           std::size_t position) {
    std::string expected = text;
    expected.insert(position < text.size() ? position : text.size(), insert);
    auto room = buffer(text, text.size() + insert.size() + 1);
    if (support::strInsert(room.get(), insert.c_str(), position) != room.get() ||
        expected != room.get())
        wrong("strInsert", "gave \"" + std::string(room.get()) + "\" for \"" + text + "\", \"" +
                               insert + "\", " + std::to_string(position));
}

void skipSpacesKeepsItsRule(const std::string& text) {
    std::size_t expected = 0;
    while (expected < text.size() &&
           (text[expected] == ' ' || (text[expected] >= '\t' && text[expected] <= '\r')))
        ++expected;
    auto room = buffer(text, text.size() + 1);
    char* got = support::skipSpaces(room.get());
    const char* gotConst = support::skipSpaces(static_cast<const char*>(room.get()));
    if (got != room.get() + expected || gotConst != got)
        wrong("skipSpaces", "stopped at " + std::to_string(got - room.get()) + " of \"" + text +
                                "\", not " + std::to_string(expected));
    if (support::skipSpaces(static_cast<char*>(nullptr)) != nullptr ||
        support::skipSpaces(static_cast<const char*>(nullptr)) != nullptr)
        wrong("skipSpaces", "null did not give null");
}

void strReplaceAllKeepsItsRule(const std::string& text, const std::string& token,
                               const std::string& replacement) {
    // Left to right, each search going on after the replacement just made.
    std::string expected;
    if (!token.empty() && replacement.size() > token.size()) {
        std::size_t occurrences = 0;
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at + token.size()))
            ++occurrences;
        if (occurrences * (replacement.size() - token.size()) > (std::size_t{1} << 22))
            return; // more than the fuzzer's memory allows
    }
    if (token.empty()) {
        expected = text;
    } else {
        std::size_t at = 0;
        for (std::size_t found; (found = text.find(token, at)) != std::string::npos;
             at = found + token.size())
            expected.append(text, at, found - at).append(replacement);
        expected.append(text, at, std::string::npos);
    }
    auto room = buffer(text, (text.size() > expected.size() ? text.size() : expected.size()) + 1);
    if (support::strReplaceAll(room.get(), token.c_str(), replacement.c_str()) != room.get() ||
        expected != room.get())
        wrong("strReplaceAll", "gave \"" + std::string(room.get()) + "\" for \"" + text + "\", \"" +
                                   token + "\", \"" + replacement + "\"");
    std::string grown = text;
    if (&support::strReplaceAll(grown, token.c_str(), replacement.c_str()) != &grown ||
        grown != expected)
        wrong("strReplaceAll", "on a std::string gave \"" + grown + "\" for \"" + text + "\", \"" +
                                   token + "\", \"" + replacement + "\"");
}

} // namespace

// The sanitizer's own strstr measures the whole rest of the text on every call, which makes a
// replacement over many occurrences cost their number times the length; the library's strstr
// is used as it is.
extern "C" const char* __asan_default_options() { return "intercept_strstr=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Decoder input(data, size);
    const std::size_t position = number(input.raw());
    const std::size_t count = number(input.raw());
    std::string texts[3];
    for (auto& text : texts) {
        input.field(text, std::string_view("\0", 1), 4096);
        text.resize(std::strlen(text.c_str()));
    }
    const std::string& a = texts[0];
    const std::string& b = texts[1];
    const std::string& c = texts[2];

    forceExtensionKeepsItsRule(a, b);
    pathOfFileKeepsItsRule(a, b);
    strDeleteKeepsItsRule(a, position, count);
    strInsertKeepsItsRule(a, b, position);
    skipSpacesKeepsItsRule(a);
    strReplaceAllKeepsItsRule(a, b, c);
    return 0;
}
