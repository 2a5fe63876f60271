// Types shared by a module and the host that loads it: the module header, the service table
// and the argument types of each service slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Marks what a module exports to its host: a DLL's export table on Windows, default
// visibility where modules are built with hidden visibility.
#if defined(_WIN32)
#define MODKIT_EXPORT __declspec(dllexport)
#else
#define MODKIT_EXPORT __attribute__((visibility("default")))
#endif

namespace modkit {

// The kit version a host must find in a module header before it calls the module.
inline constexpr std::uint16_t kitVersion = 215;

// What a module file prints when it is started as a program instead of being loaded.
inline constexpr char kitBanner[] = "ProBoard SDK 2.15\n";

// The name under which a module exports its header.
inline constexpr char headerSymbol[] = "modkit_header";

// Every module header begins with these eight bytes.
inline constexpr std::array<char, 8> headerSignature = {'M', 'O', 'D', 'K', 'I', 'T', '\0', '\0'};

inline constexpr std::size_t serviceCount = 256;

// A slot holds a service of any type; the caller converts it to the slot's own type.
using ServiceEntry = void (*)();

// The table lives in the module; the host fills every slot before it calls the entry.
struct ServiceTable {
    ServiceEntry slots[serviceCount];
};

// The module entry: the parameter count and the parameters, entry 0 being the module's name.
using EntryFunction = std::int16_t (*)(std::int16_t count, const char* const* params);

struct ModuleHeader {
    std::array<char, 8> signature;
    std::uint16_t version;
    EntryFunction entry;
    ServiceTable* services;
};

// The type of the service in slot Slot. Slots without a known type have none, so that a call
// of such a slot does not compile.
template <unsigned Slot> struct ServiceType;

// Writes the format to the destination with its "%s" replaced by the text, plus a zero.
template <> struct ServiceType<31> {
    using Type = void(char* destination, const char* format, const char* text);
};

// Maps a character (widened with its sign) to the form used for comparing without case.
template <> struct ServiceType<50> { using Type = std::int16_t(std::int16_t character); };

// Copies the source text and its terminating zero to the destination.
template <> struct ServiceType<89> { using Type = void(char* destination, const char* source); };

// The number of characters before the terminating zero (65535 for anything longer).
template <> struct ServiceType<105> { using Type = std::uint16_t(const char* text); };

// Zero when the first count characters of both texts agree without regard to case.
template <> struct ServiceType<109> {
    using Type = std::int16_t(const char* first, const char* second, std::uint16_t count);
};

// Takes a command line for execution under the given action code.
template <> struct ServiceType<131> {
    using Type = std::int16_t(std::int16_t action, const char* line);
};

// Takes a message built from the format and its text arguments ("%s" and "%%" only).
template <> struct ServiceType<135> {
    using Type = void(std::int16_t kind, const char* format, ...);
};

template <unsigned Slot> using ServiceFunction = typename ServiceType<Slot>::Type*;

// Stores a typed service in its slot.
template <unsigned Slot> void provide(ServiceTable& table, ServiceFunction<Slot> service) {
    static_assert(Slot < serviceCount);
    table.slots[Slot] = reinterpret_cast<ServiceEntry>(service);
}

// Calls the service in slot Slot of the table with that slot's argument types.
template <unsigned Slot, typename... Args>
decltype(auto) callService(const ServiceTable& table, Args... args) {
    static_assert(Slot < serviceCount);
    return reinterpret_cast<ServiceFunction<Slot>>(table.slots[Slot])(args...);
}

} // namespace modkit
