// What a module's own code sees of the kit: its service table and the main routine that the
// kit's entry calls.
#pragma once

#include <cstdint>

#include "modkit/kit.hpp"

namespace modkit {

// The module's service table. Modules are built with hidden visibility, so each module keeps
// its own table even when the host includes this header too.
inline ServiceTable services{};

// Calls the host service in slot Slot with that slot's argument types.
template <unsigned Slot, typename... Args> decltype(auto) service(Args... args) {
    return callService<Slot>(services, args...);
}

} // namespace modkit

// Supplied by the module: its main routine, which the kit's entry calls with the host's count
// and parameters. Its result is not passed on to the host.
std::int16_t moduleMain(std::int16_t count, const char* const* params);
