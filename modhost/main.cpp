// modhost MODULE [PARAM...]: loads a module file, fills its service table and calls its entry
// with the module's name and the parameters. Messages and command lines the module hands over
// are printed on standard output, one line each. A bare module name is looked for in the
// current directory, then in the installed modules folder.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "modkit/kit.hpp"
#include "platform/module.h"
#include "vorlex/version.h"

namespace {

// Status for a module that cannot be loaded or used, that crashes, and for a bad command line.
constexpr int statusBadModule = 2;
// Status when the module calls a slot this host does not provide.
constexpr int statusMissingService = 3;

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Appends format to out with each "%s" replaced by the next text and "%%" by one per cent
// sign; anything else is copied as it stands.
template <typename NextText>
void appendFormatted(std::string& out, const char* format, NextText nextText) {
    for (const char* at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            const char* text = nextText();
            out += text != nullptr ? text : "(null)";
            ++at;
        } else if (at[0] == '%' && at[1] == '%') {
            out += '%';
            ++at;
        } else {
            out += *at;
        }
    }
}

void formatOne(char* destination, const char* format, const char* text) {
    std::string out;
    bool used = false;
    appendFormatted(out, format, [&]() -> const char* {
        const char* next = used ? "" : text;
        used = true;
        return next;
    });
    std::memcpy(destination, out.c_str(), out.size() + 1);
}

std::int16_t foldCase(std::int16_t character) {
    return character >= 'a' && character <= 'z' ? static_cast<std::int16_t>(character - 'a' + 'A')
                                                : character;
}

void copyText(char* destination, const char* source) {
    std::memmove(destination, source, std::strlen(source) + 1);
}

std::uint16_t textLength(const char* text) {
    constexpr std::size_t most = std::numeric_limits<std::uint16_t>::max();
    const std::size_t length = std::strlen(text);
    return static_cast<std::uint16_t>(length < most ? length : most);
}

std::int16_t compareNoCase(const char* first, const char* second, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) {
        const char a = asciiUpper(first[i]);
        const char b = asciiUpper(second[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
        if (a == '\0') {
            break;
        }
    }
    return 0;
}

// Each line goes out as it is printed: a crash of the module later would lose a buffered one.
std::int16_t execute(std::int16_t action, const char* line) {
    std::printf("exec %d: %s\n", action, line);
    std::fflush(stdout);
    return 0;
}

void message(std::int16_t kind, const char* format, ...) {
    std::string text;
    std::va_list texts;
    va_start(texts, format);
    appendFormatted(text, format, [&]() { return va_arg(texts, const char*); });
    va_end(texts);
    std::printf("message %d: %s\n", kind, text.c_str());
    std::fflush(stdout);
}

// Stands in every slot without a service: reports the slot and ends the run.
template <unsigned Slot> void missingService() {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "modhost: the module called service %u, which this host does not "
                 "provide\n",
                 Slot);
    std::_Exit(statusMissingService);
}

template <std::size_t... Slots>
void fillMissing(modkit::ServiceTable& table, std::index_sequence<Slots...>) {
    ((table.slots[Slots] = &missingService<Slots>), ...);
}

void fillServices(modkit::ServiceTable& table) {
    fillMissing(table, std::make_index_sequence<modkit::serviceCount>());
    modkit::provide<31>(table, formatOne);
    modkit::provide<50>(table, foldCase);
    modkit::provide<89>(table, copyText);
    modkit::provide<105>(table, textLength);
    modkit::provide<109>(table, compareNoCase);
    modkit::provide<131>(table, execute);
    modkit::provide<135>(table, message);
}

const char* const usageLine = "usage: modhost MODULE [PARAM...] (or --help, --version)";

void printHelp() {
    std::printf("Usage: modhost MODULE [PARAM...]\n"
                "Loads the module file MODULE, fills its service table and calls its entry with\n"
                "MODULE and the PARAMs; prints each message and command line that the module\n"
                "hands over on standard output. A MODULE without a slash is looked for in the\n"
                "current directory, then in %s/.\n\n"
                "  --help     print this help and exit\n"
                "  --version  print the version and exit\n"
                "  --         take the next argument as MODULE even if it begins with '-'\n\n"
                "Exit status: the module's result; 2 when the command line is wrong, the\n"
                "module cannot be loaded or it crashes (one line names the signal); 3 when the\n"
                "module calls a service this host lacks.\n",
                MODHOST_MODULE_DIR);
}

// The file to load for a module name. A name with a separator (either slash) or a drive letter
// is a path; a bare name, which the loader would look for on its library path, means the file
// in the current directory when there is one, else the one in the installed modules folder.
std::string moduleFile(const std::string& name) {
    if (name.find_first_of("/\\") != std::string::npos || (name.size() >= 2 && name[1] == ':'))
        return name;
    std::error_code ignored;
    const std::string installed = std::string(MODHOST_MODULE_DIR) + "/" + name;
    if (!std::filesystem::exists(name, ignored) && std::filesystem::exists(installed, ignored))
        return installed;
    return "./" + name;
}

int badModule(const char* path, const char* problem) {
    std::fprintf(stderr, "modhost: %s: %s\n", path, problem);
    return statusBadModule;
}

} // namespace

int main(int argc, char** argv) {
    // Options come before MODULE; whatever follows it belongs to the module.
    int first = 1;
    if (argc > 1 && argv[1][0] == '-') {
        const std::string option = argv[1];
        if (option == "--help") {
            printHelp();
            return 0;
        }
        if (option == "--version") {
            std::printf("modhost %s\n", VORLEX_VERSION);
            return 0;
        }
        if (option != "--") {
            std::fprintf(stderr, "modhost: unknown option '%s'; %s\n", argv[1], usageLine);
            return statusBadModule;
        }
        first = 2;
    }
    if (argc <= first) {
        std::fprintf(stderr, "%s\n", usageLine);
        return statusBadModule;
    }
    if (argc - first > std::numeric_limits<std::int16_t>::max()) {
        std::fprintf(stderr, "modhost: too many parameters\n");
        return statusBadModule;
    }
    const char* path = argv[first];

    const std::string file = moduleFile(path);
    platform::Module module; // never unloaded: the module may run handlers at exit
    std::string reason;
    // Tried in a child first: a module that would end the process as it loads is refused.
    if (module.load(file.c_str(), &reason, platform::LoadTrial::inChild)) {
        std::string problem = "cannot load module: " + reason;
        return badModule(path, problem.c_str());
    }
    const auto* header = static_cast<const modkit::ModuleHeader*>(
        module.find(modkit::headerSymbol, sizeof(modkit::ModuleHeader)));
    if (header == nullptr || header->signature != modkit::headerSignature) {
        return badModule(path, "not a module (no module header)");
    }
    if (header->version != modkit::kitVersion) {
        std::string problem = "built with kit version " + std::to_string(header->version) +
                              ", this host needs " + std::to_string(modkit::kitVersion);
        return badModule(path, problem.c_str());
    }
    if (header->entry == nullptr || header->services == nullptr) {
        return badModule(path, "module header without entry or service table");
    }
    if (!module.holds(reinterpret_cast<const void*>(header->entry), 1, true) ||
        !module.holds(header->services, sizeof(modkit::ServiceTable))) {
        return badModule(path, "module header pointing outside the module");
    }

    fillServices(*header->services);
    // From here on only the module's code runs, up to its handlers at exit.
    platform::reportModuleCrashes("modhost", statusBadModule);
    const std::int16_t result =
        header->entry(static_cast<std::int16_t>(argc - first), argv + first);
    std::fflush(stdout);
    return result;
}
