// The module container: the exported header, the entry the host calls, and the banner that
// the module file prints when it is started as a program.
#include <cstdint>

#include "modkit/module.hpp"
#include "platform/module_start.h"

namespace {

// Runs the module's main routine; the host always receives 0.
std::int16_t moduleEntry(std::int16_t count, const char* const* params) {
    moduleMain(count, params);
    return 0;
}

} // namespace

extern "C" MODKIT_EXPORT const modkit::ModuleHeader modkit_header = {
    modkit::headerSignature,
    modkit::kitVersion,
    moduleEntry,
    &modkit::services,
};

// What the module file prints when the system starts it as a program.
extern "C" const char* const platform_module_banner = modkit::kitBanner;
