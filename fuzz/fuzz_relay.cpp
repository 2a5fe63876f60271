// The relay module's line building against its rule: "*Z" when the first parameter holds
// ".bat" or ".cmd" (in any case, when the host's comparison ignores case), then each parameter
// after one blank, refused with a message beyond 511 characters, through a service table that
// behaves as a host's and records what the module asks of it.
//
// Input: a flag byte (0x01: the host's comparison service tells case; 0x02: the host passes
// the count 0 minus the next byte, which holds no parameters), then the parameters separated
// by 0x00 (escapes and runs as in input.h).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input.h"
#include "modkit/module.hpp"
#include "tamvik.hpp"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What a host shows: its messages and the command lines handed to it, in order.
std::vector<std::string> output;
bool compareIgnoresCase = true;

std::string formatted(const char* format, const char* text) {
    std::string out;
    for (const char* at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            out += text;
            ++at;
        } else if (at[0] == '%' && at[1] == '%') {
            out += '%';
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

void formatOne(char* destination, const char* format, const char* text) {
    const std::string out = formatted(format, text);
    std::memcpy(destination, out.c_str(), out.size() + 1);
}

std::int16_t fold(std::int16_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::int16_t>(c - 'a' + 'A') : c;
}

void copy(char* destination, const char* source) {
    std::memmove(destination, source, std::strlen(source) + 1);
}

std::uint16_t length(const char* text) {
    const std::size_t n = std::strlen(text);
    return static_cast<std::uint16_t>(n < 65535 ? n : 65535);
}

std::int16_t compare(const char* first, const char* second, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) {
        const char a = compareIgnoresCase ? upper(first[i]) : first[i];
        const char b = compareIgnoresCase ? upper(second[i]) : second[i];
        if (a != b)
            return a < b ? -1 : 1;
        if (a == '\0')
            break;
    }
    return 0;
}

std::int16_t execute(std::int16_t action, const char* line) {
    output.push_back("exec " + std::to_string(action) + ": " + line);
    return 0;
}

void message(std::int16_t kind, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const char* text = std::strstr(format, "%s") != nullptr ? va_arg(args, const char*) : "";
    va_end(args);
    output.push_back("message " + std::to_string(kind) + ": " + formatted(format, text));
}

template <unsigned Slot> void unexpected() {
    std::fprintf(stderr, "fuzz_relay: the module called service %u\n", Slot);
    std::abort();
}

template <std::size_t... Slots> void fillUnexpected(std::index_sequence<Slots...>) {
    ((modkit::services.slots[Slots] = &unexpected<Slots>), ...);
}

bool holds(std::string_view text, std::string_view marker) {
    for (std::size_t at = 0; at + marker.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < marker.size() && same; ++i)
            same = compareIgnoresCase ? upper(text[at + i]) == upper(marker[i])
                                      : text[at + i] == marker[i];
        if (same)
            return true;
    }
    return false;
}

std::string shown(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += "  " + (line.size() > 600 ? line.substr(0, 600) + "..." : line) + "\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fillUnexpected(std::make_index_sequence<modkit::serviceCount>());
    modkit::provide<31>(modkit::services, formatOne);
    modkit::provide<50>(modkit::services, fold);
    modkit::provide<89>(modkit::services, copy);
    modkit::provide<105>(modkit::services, length);
    modkit::provide<109>(modkit::services, compare);
    modkit::provide<131>(modkit::services, execute);
    modkit::provide<135>(modkit::services, message);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input::Decoder input(data, size);
    const int flags = input.raw();
    compareIgnoresCase = flags < 0 || (flags & 0x01) == 0;
    const bool noCount = flags >= 0 && (flags & 0x02) != 0;
    const int countByte = noCount ? input.raw() : 0;

    std::vector<std::string> params;
    while (!input.atEnd() && params.size() < 40) {
        std::string param;
        input.field(param, std::string_view("\0", 1), 70000);
        param.resize(std::strlen(param.c_str()));
        params.push_back(std::move(param));
    }
    std::vector<const char*> argv{"tamvik"};
    for (const auto& param : params)
        argv.push_back(param.c_str());
    argv.push_back(nullptr);
    const auto count = noCount ? static_cast<std::int16_t>(-(countByte < 0 ? 0 : countByte))
                               : static_cast<std::int16_t>(params.size() + 1);

    output.clear();
    const std::int16_t result = moduleMain(count, argv.data());

    std::vector<std::string> expected;
    bool refused = false;
    if (count < 2) {
        expected = {"message 0: tamvik: no parameters specified!"};
    } else {
        std::string line = holds(params[0], ".bat") || holds(params[0], ".cmd") ? "*Z" : "";
        for (const auto& param : params)
            line += " " + param;
        refused = line.size() > 511;
        if (!refused)
            expected = {"message 0: tamvik: exec '" + line + "'", "exec 7: " + line};
    }
    // A refused line: one message, and nothing handed over.
    const bool ok = refused ? output.size() == 1 && output[0].rfind("message 0: ", 0) == 0 &&
                                  output[0].find("exec '") == std::string::npos
                            : output == expected;
    if (result != 0 || !ok) {
        std::fprintf(stderr, "fuzz_relay: result %d, the host saw:\n%sexpected%s:\n%s", result,
                     shown(output).c_str(), refused ? " one message refusing the line" : "",
                     shown(expected).c_str());
        std::abort();
    }
    return 0;
}
