// A module made by hand for testing the host. Its entry reports each parameter with its index
// through service 135 and returns 40 plus the count; given "call N" it calls slot N instead,
// given "crash HOW" it reports that it crashes and then does.
// Built with FAKE_KIT_VERSION it exports a header with that version, without it no header;
// built with FAKE_ABORT_ON_LOAD it ends the process by SIGABRT as it is loaded.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "modkit/kit.hpp"

namespace {

#ifdef FAKE_ABORT_ON_LOAD
[[gnu::constructor]] void abortOnLoad() { std::abort(); }
#endif

modkit::ServiceTable table{};

// Ends the module's run as a fault of its own code would: "abort", "null" (a write through a
// null pointer) or "illegal" (an illegal instruction). The sanitizers of a sanitized build are
// kept out of it, so that the write reaches the processor as a module's would.
__attribute__((no_sanitize("undefined", "address"))) void crash(const char* how) {
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    if (std::strcmp(how, "null") == 0) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        return;
    }
    __builtin_trap();
}

std::int16_t entry(std::int16_t count, const char* const* params) {
    if (count == 3 && std::strcmp(params[1], "call") == 0) {
        table.slots[std::atoi(params[2])]();
        return 99;
    }
    if (count == 3 && std::strcmp(params[1], "crash") == 0) {
        modkit::callService<135>(table, 0, "crashing by %s", params[2]);
        crash(params[2]);
        return 98;
    }
    for (std::int16_t i = 0; i < count; ++i) {
        modkit::callService<135>(table, i, "%s", params[i]);
    }
    return static_cast<std::int16_t>(40 + count);
}

} // namespace

#ifdef FAKE_KIT_VERSION
extern "C" MODKIT_EXPORT const modkit::ModuleHeader modkit_header = {
    modkit::headerSignature, FAKE_KIT_VERSION, entry, &table};
#else
extern "C" MODKIT_EXPORT std::int16_t fakeEntry(std::int16_t count, const char* const* params) {
    return entry(count, params);
}
#endif
