// Windows modules: a DLL whose MZ and PE headers, section table and sections are checked
// against the file's size before LoadLibraryExW sees it; names found with GetProcAddress, and
// addresses checked against the sections of the loaded image.
#include "platform/module.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "loaded_parts.h"
#include "native.h"

namespace platform {

using detail::LoadedPart;
using detail::within;

namespace {

// The checks of one open module file, each giving the fault in words, or nothing; the
// sections it finds are what the loaded image holds.
class PeCheck {
public:
    PeCheck(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}

    std::optional<std::string> run(std::vector<LoadedPart>& parts) {
        if (size_ == 0)
            return "the file is empty";
        IMAGE_DOS_HEADER dos{};
        if (!read(0, &dos, sizeof dos))
            return "the file is too short for an MZ header";
        if (dos.e_magic != IMAGE_DOS_SIGNATURE)
            return "not a Windows module (no MZ header)";
        const auto peAt = static_cast<std::uint64_t>(static_cast<std::uint32_t>(dos.e_lfanew));
        DWORD signature = 0;
        IMAGE_FILE_HEADER header{};
        if (!read(peAt, &signature, sizeof signature) ||
            !read(peAt + sizeof signature, &header, sizeof header))
            return "the PE header lies past the end of the file (truncated?)";
        if (signature != IMAGE_NT_SIGNATURE)
            return "not a Windows module (no PE header)";
        if (header.Machine != nativeMachine)
            return "a module for another kind of machine";
        if ((header.Characteristics & IMAGE_FILE_DLL) == 0)
            return "not a DLL";
        IMAGE_OPTIONAL_HEADER optional{};
        const std::uint64_t optionalAt = peAt + sizeof signature + sizeof header;
        if (header.SizeOfOptionalHeader < sizeof optional ||
            !read(optionalAt, &optional, sizeof optional))
            return "the optional header lies past the end of the file (truncated?)";
        if (optional.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
            return "an optional header of the wrong kind";
        const std::uint64_t sectionsAt = optionalAt + header.SizeOfOptionalHeader;
        std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
        if (header.NumberOfSections == 0)
            return "no sections";
        if (!read(sectionsAt, sections.data(), sections.size() * sizeof(IMAGE_SECTION_HEADER)))
            return "the section table lies past the end of the file (truncated?)";
        for (const IMAGE_SECTION_HEADER& section : sections) {
            if (section.SizeOfRawData != 0 &&
                !within(section.PointerToRawData, section.SizeOfRawData, size_))
                return "a section lies past the end of the file (truncated?)";
            std::uint64_t inMemory =
                section.Misc.VirtualSize != 0 ? section.Misc.VirtualSize : section.SizeOfRawData;
            if (!within(section.VirtualAddress, inMemory, optional.SizeOfImage))
                return "a section lies outside the image";
            parts.push_back({section.VirtualAddress, inMemory,
                             (section.Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0});
        }
        // A COFF symbol table (as a build with debug information keeps) and the names after it
        // end the file.
        if (header.PointerToSymbolTable != 0) {
            const std::uint64_t namesAt = std::uint64_t{header.PointerToSymbolTable} +
                                          std::uint64_t{header.NumberOfSymbols} * 18;
            DWORD namesSize = 0;
            if (!within(header.PointerToSymbolTable, namesAt - header.PointerToSymbolTable,
                        size_) ||
                !read(namesAt, &namesSize, sizeof namesSize) || !within(namesAt, namesSize, size_))
                return "the symbol table lies past the end of the file (truncated?)";
        }
        return std::nullopt;
    }

private:
#if defined(_M_X64) || defined(__x86_64__)
    static constexpr WORD nativeMachine = IMAGE_FILE_MACHINE_AMD64;
#elif defined(_M_ARM64) || defined(__aarch64__)
    static constexpr WORD nativeMachine = IMAGE_FILE_MACHINE_ARM64;
#else
    static constexpr WORD nativeMachine = IMAGE_FILE_MACHINE_I386;
#endif

    bool read(std::uint64_t offset, void* to, std::size_t count) const {
        if (!within(offset, count, size_))
            return false;
        auto* bytes = static_cast<char*>(to);
        while (count > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
            DWORD got = 0;
            if (!::ReadFile(file_, bytes, want, &got, &at) || got == 0)
                return false;
            bytes += got;
            offset += got;
            count -= got;
        }
        return true;
    }

    HANDLE file_;
    std::uint64_t size_;
};

} // namespace

struct Module::Native {
    HMODULE handle = nullptr;
    std::uintptr_t base = 0;
    std::vector<LoadedPart> parts;
};

Module::Module() : native_(std::make_unique<Native>()) {}

Module::~Module() = default;

bool Module::loaded() const { return native_->handle != nullptr; }

// No trial on Windows: a DLL's entry runs within the loader, in the process that loads it.
Error Module::load(const char* path, std::string* detail, LoadTrial) {
    auto refuse = [&](Error error, const std::string& why) {
        if (detail != nullptr)
            *detail = why;
        return error;
    };
    if (loaded())
        return refuse(Error(ErrorCode::other, 0), "a module is loaded already");
    // The full path, so that the loader never searches its own path for it.
    const std::wstring name = windows::fullPath(systemPath(path));
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return refuse(Error(ErrorCode::notRegular, 0), "a directory, not a module file");
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Error error = windows::lastSystemError();
        return refuse(error, error.message());
    }
    struct Closer {
        HANDLE file;
        ~Closer() { ::CloseHandle(file); }
    } closer{file};
    if (::GetFileType(file) != FILE_TYPE_DISK)
        return refuse(Error(ErrorCode::notRegular, 0), "not a regular file (a device or pipe)");
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        Error error = windows::lastSystemError();
        return refuse(error, error.message());
    }
    std::vector<LoadedPart> parts;
    if (auto fault = PeCheck(file, static_cast<std::uint64_t>(size.QuadPart)).run(parts))
        return refuse(Error(ErrorCode::other, 0), *fault);

    // The checked file stays open without write sharing while the loader maps it, so that
    // what is loaded is what was checked. Its own directory serves its dependencies.
    HMODULE handle = ::LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle == nullptr)
        return refuse(Error(ErrorCode::other, 0), windows::errorText(::GetLastError()));
    native_->handle = handle;
    native_->base = reinterpret_cast<std::uintptr_t>(handle);
    native_->parts = std::move(parts);
    return {};
}

void* Module::find(const char* name, std::size_t size) const {
    if (!loaded())
        return nullptr;
    void* address = reinterpret_cast<void*>(::GetProcAddress(native_->handle, name));
    return address != nullptr && holds(address, size) ? address : nullptr;
}

bool Module::holds(const void* address, std::size_t size, bool code) const {
    return loaded() && detail::partsHold(native_->base, native_->parts, address, size, code);
}

} // namespace platform
