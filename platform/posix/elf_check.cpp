// The checks of an ELF module file before the system's loader sees it: its headers, its
// segments and its dynamic section, each against what the loader would trust it for.
#include "elf_check.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <elf.h>
#include <link.h>
#include <unistd.h>

namespace platform {

using detail::LoadedPart;
using detail::within;

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);
using Dyn = ElfW(Dyn);
using Sym = ElfW(Sym);
using Addr = ElfW(Addr);
using Rela = ElfW(Rela);
using Rel = ElfW(Rel);

#if __ELF_NATIVE_CLASS == 64
constexpr unsigned char nativeClass = ELFCLASS64;
inline std::uint64_t relocationSymbol(std::uint64_t info) { return ELF64_R_SYM(info); }
inline std::uint64_t relocationType(std::uint64_t info) { return ELF64_R_TYPE(info); }
inline unsigned symbolType(unsigned char info) { return ELF64_ST_TYPE(info); }
#else
constexpr unsigned char nativeClass = ELFCLASS32;
inline std::uint64_t relocationSymbol(std::uint64_t info) { return ELF32_R_SYM(info); }
inline std::uint64_t relocationType(std::uint64_t info) { return ELF32_R_TYPE(info); }
inline unsigned symbolType(unsigned char info) { return ELF32_ST_TYPE(info); }
#endif
// The machine's relocations, where this file knows their numbers: those that set a pointer to
// the module's base plus the addend, those that call the routine there to find the pointer,
// those that set a pointer to a symbol's address (plus the addend), every kind that the
// system's loader carries out in a module, and the form of the linkage relocations (which the
// loader takes for granted). A copy relocation belongs in a program, never in a module: it
// would copy as many bytes as another module's object holds over this module's memory.
#if defined(__x86_64__)
constexpr std::uint64_t relativeType = R_X86_64_RELATIVE, indirectType = R_X86_64_IRELATIVE;
constexpr bool pointsAtSymbol(std::uint64_t type) {
    return type == R_X86_64_64 || type == R_X86_64_GLOB_DAT || type == R_X86_64_JUMP_SLOT;
}
constexpr bool loaderCarriesOut(std::uint64_t type) {
    switch (type) {
    case R_X86_64_NONE:
    case R_X86_64_64:
    case R_X86_64_PC32:
    case R_X86_64_GLOB_DAT:
    case R_X86_64_JUMP_SLOT:
    case R_X86_64_RELATIVE:
    case R_X86_64_32:
    case R_X86_64_DTPMOD64:
    case R_X86_64_DTPOFF64:
    case R_X86_64_TPOFF64:
    case R_X86_64_SIZE32:
    case R_X86_64_SIZE64:
    case R_X86_64_TLSDESC:
    case R_X86_64_IRELATIVE:
        return true;
    default:
        return false;
    }
}
constexpr std::int64_t linkageForm = DT_RELA;
#elif defined(__aarch64__)
constexpr std::uint64_t relativeType = R_AARCH64_RELATIVE, indirectType = R_AARCH64_IRELATIVE;
constexpr bool pointsAtSymbol(std::uint64_t type) {
    return type == R_AARCH64_ABS64 || type == R_AARCH64_GLOB_DAT || type == R_AARCH64_JUMP_SLOT;
}
constexpr bool loaderCarriesOut(std::uint64_t type) {
    switch (type) {
    case R_AARCH64_NONE:
    case R_AARCH64_ABS64:
    case R_AARCH64_GLOB_DAT:
    case R_AARCH64_JUMP_SLOT:
    case R_AARCH64_RELATIVE:
    case R_AARCH64_TLS_DTPMOD:
    case R_AARCH64_TLS_DTPREL:
    case R_AARCH64_TLS_TPREL:
    case R_AARCH64_TLSDESC:
    case R_AARCH64_IRELATIVE:
        return true;
    default:
        return false;
    }
}
constexpr std::int64_t linkageForm = DT_RELA;
#else
constexpr std::uint64_t relativeType = ~0ull, indirectType = ~0ull;
constexpr bool pointsAtSymbol(std::uint64_t) { return false; }
constexpr bool loaderCarriesOut(std::uint64_t) { return true; }
constexpr std::int64_t linkageForm = 0; // either
#endif
// Without the machine's numbers, no relocation's effect can be told.
constexpr bool knowsRelocations = relativeType != ~0ull;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char nativeData = ELFDATA2LSB;
#else
constexpr unsigned char nativeData = ELFDATA2MSB;
#endif

// The checks of one open module file. Each returns the fault in words, or nothing.
class ElfCheck {
public:
    ElfCheck(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // The loadable segments, once run has found no fault.
    std::vector<LoadedPart> parts() const {
        std::vector<LoadedPart> loaded;
        for (const Phdr& segment : segments_)
            if (segment.p_type == PT_LOAD)
                loaded.push_back({segment.p_vaddr, segment.p_memsz, (segment.p_flags & PF_X) != 0});
        return loaded;
    }

    std::optional<std::string> run() {
        if (size_ == 0)
            return "the file is empty";
        if (size_ < sizeof(Ehdr) || !read(0, &header_, sizeof header_))
            return "the file is too short for an ELF header";
        if (std::memcmp(header_.e_ident, ELFMAG, SELFMAG) != 0)
            return "not an ELF file";
        if (header_.e_ident[EI_CLASS] != nativeClass || header_.e_ident[EI_DATA] != nativeData)
            return "an ELF file for another kind of machine";
        if (header_.e_type != ET_DYN)
            return "not a shared object";
        if (auto fault = programHeaders())
            return fault;
        if (auto fault = sectionHeaders())
            return fault;
        return dynamicSection();
    }

private:
    bool read(std::uint64_t offset, void* to, std::size_t count) const {
        if (!within(offset, count, size_))
            return false;
        auto* bytes = static_cast<char*>(to);
        while (count > 0) {
            ssize_t got = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

    template <typename T>
    bool readTable(std::uint64_t offset, std::uint64_t count, std::vector<T>& to) {
        if (count > size_ / sizeof(T) || !within(offset, count * sizeof(T), size_))
            return false;
        to.resize(static_cast<std::size_t>(count));
        return count == 0 || read(offset, to.data(), static_cast<std::size_t>(count) * sizeof(T));
    }

    std::optional<std::string> programHeaders() {
        if (header_.e_phnum == 0 || header_.e_phentsize != sizeof(Phdr))
            return "no usable program headers";
        if (!readTable(header_.e_phoff, header_.e_phnum, segments_))
            return "the program headers lie past the end of the file (truncated?)";
        // The loader maps the loadable segments as one span in ascending order, then reads
        // the others (notes, thread-local data, the headers themselves) from that span.
        const Phdr* previous = nullptr;
        for (const Phdr& segment : segments_) {
            if (!within(segment.p_offset, segment.p_filesz, size_))
                return "a segment lies past the end of the file (truncated?)";
            if (segment.p_type != PT_LOAD)
                continue;
            if ((segment.p_flags & PF_R) == 0)
                return "a loadable segment cannot be read";
            if (segment.p_filesz > segment.p_memsz ||
                !within(segment.p_vaddr, segment.p_memsz, UINTPTR_MAX))
                return "a loadable segment is larger in the file than in memory";
            if (previous != nullptr && segment.p_vaddr < previous->p_vaddr + previous->p_memsz)
                return "the loadable segments overlap or are out of order";
            previous = &segment;
        }
        if (previous == nullptr)
            return "no loadable segment";
        // Every other segment is a part of the loaded ones, at its place in the file; the part
        // made read-only after relocation is one that the loader may write.
        for (const Phdr& segment : segments_)
            if (segment.p_type != PT_LOAD && segment.p_type != PT_GNU_STACK &&
                segment.p_type != PT_NULL &&
                ((segment.p_filesz > 0 &&
                  fileOffset(segment.p_vaddr, segment.p_filesz) != segment.p_offset) ||
                 !mapped(segment.p_vaddr, segment.p_memsz, segment.p_type == PT_GNU_RELRO)))
                return "a segment lies outside the loaded segments";
        return std::nullopt;
    }

    std::optional<std::string> sectionHeaders() {
        if (header_.e_shoff == 0 && header_.e_shnum == 0)
            return std::nullopt; // the loader needs none
        if (header_.e_shentsize != sizeof(Shdr))
            return "section headers of the wrong size";
        std::uint64_t count = header_.e_shnum;
        if (count == 0) {
            // More sections than the header can count: the first entry holds their number.
            Shdr first{};
            if (!read(header_.e_shoff, &first, sizeof first))
                return "the section headers lie past the end of the file (truncated?)";
            count = first.sh_size;
        }
        std::vector<Shdr> sections;
        if (!readTable(header_.e_shoff, count, sections))
            return "the section headers lie past the end of the file (truncated?)";
        for (const Shdr& section : sections)
            if (section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL &&
                !within(section.sh_offset, section.sh_size, size_))
                return "a section lies past the end of the file (truncated?)";
        if (header_.e_shstrndx != SHN_UNDEF && header_.e_shstrndx != SHN_XINDEX &&
            header_.e_shstrndx >= count)
            return "the section name table is missing";
        return std::nullopt;
    }

    // The file offset of size bytes at address, when a loadable segment holds them in its
    // part that comes from the file.
    std::optional<std::uint64_t> fileOffset(Addr address, std::uint64_t size) const {
        for (const Phdr& segment : segments_)
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
                within(address - segment.p_vaddr, size, segment.p_filesz))
                return segment.p_offset + (address - segment.p_vaddr);
        return std::nullopt;
    }

    // True when a loadable segment holds size bytes at address in memory (one the loader
    // may write, when writable is set).
    bool mapped(Addr address, std::uint64_t size, bool writable = false, bool code = false) const {
        for (const Phdr& segment : segments_)
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
                within(address - segment.p_vaddr, size, segment.p_memsz) &&
                (!writable || (segment.p_flags & PF_W) != 0) &&
                (!code || (segment.p_flags & PF_X) != 0))
                return true;
        return false;
    }

    // The dynamic section and the tables it names, one check after another: each relies on
    // those before it.
    std::optional<std::string> dynamicSection() {
        bool found = false;
        if (auto fault = readDynamic(found); fault || !found)
            return fault; // without one there is nothing for the loader to link
        using Check = std::optional<std::string> (ElfCheck::*)();
        static constexpr Check checks[] = {
            &ElfCheck::tableSizes,       &ElfCheck::linkageRelocations, &ElfCheck::stringTable,
            &ElfCheck::routineArrays,    &ElfCheck::symbolTable,        &ElfCheck::symbolVersions,
            &ElfCheck::relocationTables, &ElfCheck::relativeCounts,     &ElfCheck::routineEntries,
        };
        for (Check check : checks)
            if (auto fault = (this->*check)())
                return fault;
        return std::nullopt;
    }

    // Reads the dynamic section's entries into dynamic_; found tells whether there is one.
    std::optional<std::string> readDynamic(bool& found) {
        const Phdr* dynamic = nullptr;
        for (const Phdr& segment : segments_)
            if (segment.p_type == PT_DYNAMIC)
                dynamic = &segment;
        found = dynamic != nullptr;
        if (dynamic == nullptr)
            return std::nullopt;
        if (!fileOffset(dynamic->p_vaddr, dynamic->p_filesz))
            return "the dynamic section lies outside the loaded segments";
        std::vector<Dyn> entries;
        if (!readTable(dynamic->p_offset, dynamic->p_filesz / sizeof(Dyn), entries))
            return "the dynamic section lies past the end of the file (truncated?)";
        Dynamic& d = dynamic_;
        bool ended = false;
        for (const Dyn& entry : entries) {
            const auto tag = entry.d_tag;
            if (tag == DT_NULL) {
                ended = true;
                break;
            }
            // The loader reads other tags' numbers cut to 32 bits, as whatever they then say.
            if (tag < 0 || tag > DT_HIPROC)
                return "the dynamic section holds an entry of no known kind";
            if (tag == DT_NEEDED || tag == DT_SONAME || tag == DT_RPATH || tag == DT_RUNPATH)
                d.names.push_back(entry.d_un.d_val);
            if (tag >= 0 && tag < DT_NUM) {
                d.value[tag] = entry.d_un.d_val;
                d.present[tag] = true;
            } else if (tag == DT_GNU_HASH) {
                d.gnuHash = entry.d_un.d_ptr;
            } else if (tag == DT_VERSYM) {
                d.versym = entry.d_un.d_ptr;
            } else if (tag == DT_VERDEF) {
                d.verdef = entry.d_un.d_ptr;
            } else if (tag == DT_VERNEED) {
                d.verneed = entry.d_un.d_ptr;
            } else if (tag == DT_RELACOUNT) {
                d.relaCount = entry.d_un.d_val;
            } else if (tag == DT_RELCOUNT) {
                d.relCount = entry.d_un.d_val;
            }
        }
        if (!ended)
            return "the dynamic section has no end";
        textRelocations_ = d.present[DT_TEXTREL] || (d.value[DT_FLAGS] & DF_TEXTREL) != 0;
        return std::nullopt;
    }

    // Every table comes with its size, and its entries are of the size this file reads.
    std::optional<std::string> tableSizes() {
        const Dynamic& d = dynamic_;
        // The loader reads a table's size wherever it finds the table.
        static constexpr int sized[][2] = {
            {DT_STRTAB, DT_STRSZ},
            {DT_RELA, DT_RELASZ},
            {DT_REL, DT_RELSZ},
            {DT_JMPREL, DT_PLTRELSZ},
            {DT_JMPREL, DT_PLTREL},
            {DT_INIT_ARRAY, DT_INIT_ARRAYSZ},
            {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
            {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ},
#if defined(DT_RELR) && DT_RELR < DT_NUM
            {DT_RELR, DT_RELRSZ},
#endif
        };
        for (const auto& [table, size] : sized)
            if (d.present[table] && !d.present[size])
                return "the dynamic section names a table without its size";
        struct EntrySize {
            int table, sizeTag;
            std::uint64_t size;
        };
        static constexpr EntrySize entrySizes[] = {{DT_RELA, DT_RELAENT, sizeof(Rela)},
                                                   {DT_REL, DT_RELENT, sizeof(Rel)},
                                                   {DT_SYMTAB, DT_SYMENT, sizeof(Sym)}};
        for (const auto& [table, sizeTag, size] : entrySizes)
            if (d.present[table] && d.value[sizeTag] != size)
                return "the dynamic section names a table of entries of the wrong size";
        // Symbols' versions and the versions' tables come together or not at all.
        if ((d.versym != 0) != (d.verdef != 0 || d.verneed != 0))
            return "the symbol version tables do not hold together";
        return std::nullopt;
    }

    // The linkage relocations come with their table and its size, of the form this machine's
    // loader reads (it asserts the form, and reads the table wherever it finds the form); nor
    // is there a table of the other form, which the loader would pass over.
    std::optional<std::string> linkageRelocations() {
        const Dynamic& d = dynamic_;
        if (d.present[DT_PLTREL] && (!d.present[DT_JMPREL] || !d.present[DT_PLTRELSZ]))
            return "the dynamic section names linkage relocations without their table";
        const std::uint64_t form = d.value[DT_PLTREL];
        if (d.present[DT_PLTREL] &&
            (linkageForm != 0 ? form != linkageForm : form != DT_REL && form != DT_RELA))
            return "the linkage relocations are of a form that this machine does not use";
        if ((linkageForm == DT_RELA && d.present[DT_REL]) ||
            (linkageForm == DT_REL && d.present[DT_RELA]))
            return "relocations of a form that this machine does not use";
        return std::nullopt;
    }

    // The string table lies in the file, and holds every library name.
    std::optional<std::string> stringTable() {
        const Dynamic& d = dynamic_;
        if (d.present[DT_STRTAB] && !(strings_ = fileOffset(d.value[DT_STRTAB], d.value[DT_STRSZ])))
            return badTable;
        for (std::uint64_t name : d.names)
            if (!strings_ || !terminated(*strings_, d.value[DT_STRSZ], name))
                return "a library name lies outside the string table";
        return std::nullopt;
    }

    // The init and fini arrays lie in the file, in memory that the loader writes as it
    // relocates them, and the init and fini routines in code.
    std::optional<std::string> routineArrays() {
        const Dynamic& d = dynamic_;
        for (int tag : {DT_INIT_ARRAY, DT_FINI_ARRAY, DT_PREINIT_ARRAY}) {
            const int sizeTag = tag == DT_INIT_ARRAY   ? DT_INIT_ARRAYSZ
                                : tag == DT_FINI_ARRAY ? DT_FINI_ARRAYSZ
                                                       : DT_PREINIT_ARRAYSZ;
            if (d.present[tag] && !fileOffset(d.value[tag], d.value[sizeTag]))
                return badTable;
            if (d.present[tag] && !mapped(d.value[tag], d.value[sizeTag], true))
                return "an init or fini array lies outside the module's writable memory";
            if (d.present[tag])
                routineArrays_.push_back({d.value[tag], d.value[sizeTag], false});
        }
        for (int tag : {DT_INIT, DT_FINI})
            if (d.present[tag] && !mapped(d.value[tag], 1, false, true))
                return "an init or fini routine lies outside the loaded segments";
        return std::nullopt;
    }

    // The symbol table, as long as the hash tables say, lies in the file, and every symbol's
    // name in the string table.
    std::optional<std::string> symbolTable() {
        const Dynamic& d = dynamic_;
        std::optional<std::uint64_t> count =
            countSymbols(d.present[DT_HASH] ? d.value[DT_HASH] : 0, d.gnuHash);
        if (!count)
            return "the symbol hash table lies outside the file";
        symbolCount_ = *count;
        if (symbolCount_ == 0)
            return std::nullopt;
        std::optional<std::uint64_t> symbols;
        if (!d.present[DT_SYMTAB] || symbolCount_ > size_ / sizeof(Sym) ||
            !(symbols = fileOffset(d.value[DT_SYMTAB], symbolCount_ * sizeof(Sym))))
            return "the symbol table lies outside the file";
        if (!readTable(*symbols, symbolCount_, symbols_))
            return "the symbol table lies outside the file";
        for (const Sym& symbol : symbols_)
            if (symbol.st_name != 0 &&
                (!strings_ || !terminated(*strings_, d.value[DT_STRSZ], symbol.st_name)))
                return "a symbol's name lies outside the string table";
        return std::nullopt;
    }

    std::optional<std::string> symbolVersions() {
        const Dynamic& d = dynamic_;
        return versions(d.versym, symbolCount_, d.verdef, d.verneed, strings_.value_or(0),
                        strings_ ? d.value[DT_STRSZ] : 0);
    }

    // The loader takes as many relocations at the start of a table as the count says for
    // relative ones, asserting their kind; these must all be relative.
    std::optional<std::string> relativeCounts() {
        if (!knowsRelocations)
            return std::nullopt;
        if (auto fault = leadingRelative<Rela>(DT_RELA, DT_RELASZ, dynamic_.relaCount))
            return fault;
        return leadingRelative<Rel>(DT_REL, DT_RELSZ, dynamic_.relCount);
    }

    template <typename Entry>
    std::optional<std::string> leadingRelative(int table, int sizeTag, std::uint64_t count) {
        if (count == 0)
            return std::nullopt;
        const Dynamic& d = dynamic_;
        const char* const fault = "the count of relative relocations takes in others";
        std::vector<Entry> entries;
        std::optional<std::uint64_t> at;
        if (!d.present[table] || count > d.value[sizeTag] / sizeof(Entry) ||
            !(at = fileOffset(d.value[table], d.value[sizeTag])) || !readTable(*at, count, entries))
            return fault;
        for (const Entry& entry : entries)
            if (relocationType(entry.r_info) != relativeType)
                return fault;
        return std::nullopt;
    }

    // Every entry of the init and fini arrays, which the loader calls as they stand once it
    // has relocated the module, was set by a relocation to code of the module.
    std::optional<std::string> routineEntries() {
        if (!knowsRelocations)
            return std::nullopt;
        for (const LoadedPart& array : routineArrays_)
            for (std::uint64_t entry = 0; entry < array.size / sizeof(Addr); ++entry)
                if (routinesSet_.count(array.start + entry * sizeof(Addr)) == 0)
                    return routineFault;
        return std::nullopt;
    }

    // Where a relocation sets part of an init or fini array: it must set one entry whole, to
    // code of the module (a relative relocation, or one to a routine the module defines).
    // value is what the relocation adds (its addend, or the value in place).
    std::optional<std::string> routineEntry(Addr place, std::uint64_t type, std::uint64_t symbol,
                                            std::uint64_t value) {
        if (!knowsRelocations)
            return std::nullopt;
        for (const LoadedPart& array : routineArrays_) {
            if (place + sizeof(Addr) <= array.start || place >= array.start + array.size)
                continue;
            if (place < array.start || (place - array.start) % sizeof(Addr) != 0)
                return routineFault;
            Addr target = value;
            if (type != relativeType) {
                const Sym* defined = symbol < symbols_.size() ? &symbols_[symbol] : nullptr;
                if (!pointsAtSymbol(type) || defined == nullptr || defined->st_shndx == SHN_UNDEF ||
                    defined->st_shndx >= SHN_LORESERVE ||
                    symbolType(defined->st_info) == STT_GNU_IFUNC)
                    return routineFault;
                target = defined->st_value + value;
            }
            if (!mapped(target, 1, false, true))
                return routineFault;
            routinesSet_.insert(place);
        }
        return std::nullopt;
    }

    // The pointer-sized value that the file holds at address, 0 where the file holds none.
    Addr valueAt(Addr address) {
        Addr value = 0;
        auto at = fileOffset(address, sizeof value);
        return at && read(*at, &value, sizeof value) ? value : 0;
    }

    // Every relocation table, each relocation's place, symbol and target.
    std::optional<std::string> relocationTables() {
        const Dynamic& d = dynamic_;
        if (d.present[DT_RELA])
            if (auto fault = relocations<Rela>(d.value[DT_RELA], d.value[DT_RELASZ]))
                return fault;
        if (d.present[DT_REL])
            if (auto fault = relocations<Rel>(d.value[DT_REL], d.value[DT_RELSZ]))
                return fault;
#if defined(DT_RELR) && DT_RELR < DT_NUM
        if (d.present[DT_RELR])
            if (auto fault = relativeList(d.value[DT_RELR], d.value[DT_RELRSZ]))
                return fault;
#endif
        if (d.present[DT_JMPREL])
            return d.value[DT_PLTREL] == DT_REL
                       ? relocations<Rel>(d.value[DT_JMPREL], d.value[DT_PLTRELSZ])
                       : relocations<Rela>(d.value[DT_JMPREL], d.value[DT_PLTRELSZ]);
        return std::nullopt;
    }

    // True when the text at offset within the table of size bytes at tableOffset ends there.
    bool terminated(std::uint64_t tableOffset, std::uint64_t tableSize, std::uint64_t offset) {
        if (offset >= tableSize)
            return false;
        char chunk[256];
        for (std::uint64_t at = offset; at < tableSize;) {
            std::size_t count = static_cast<std::size_t>(
                tableSize - at < sizeof chunk ? tableSize - at : sizeof chunk);
            if (!read(tableOffset + at, chunk, count))
                return false;
            if (std::memchr(chunk, '\0', count) != nullptr)
                return true;
            at += count;
        }
        return false;
    }

    // The number of dynamic symbols by the hash tables, 0 when there are none, nothing when a
    // table lies outside the file.
    std::optional<std::uint64_t> countSymbols(Addr hash, Addr gnuHash) {
        if (hash != 0) {
            std::uint32_t counts[2];
            auto at = fileOffset(hash, sizeof counts);
            if (!at || !read(*at, counts, sizeof counts) ||
                !fileOffset(hash, (2 + std::uint64_t{counts[0]} + counts[1]) * 4))
                return std::nullopt;
            return counts[1];
        }
        if (gnuHash == 0)
            return 0;
        // Buckets, symbol offset, bloom words, bloom shift; then the bloom filter, the buckets
        // and the chains, whose last entry in each run has its lowest bit set.
        std::uint32_t head[4];
        auto at = fileOffset(gnuHash, sizeof head);
        if (!at || !read(*at, head, sizeof head))
            return std::nullopt;
        const std::uint64_t bucketsAt = *at + sizeof head + std::uint64_t{head[2]} * sizeof(Addr);
        std::vector<std::uint32_t> buckets;
        if (!fileOffset(gnuHash, sizeof head + std::uint64_t{head[2]} * sizeof(Addr) +
                                     std::uint64_t{head[0]} * 4) ||
            !readTable(bucketsAt, head[0], buckets))
            return std::nullopt;
        std::uint64_t last = 0;
        for (std::uint32_t bucket : buckets)
            last = bucket > last ? bucket : last;
        if (last < head[1])
            return head[1];
        const Addr chains =
            gnuHash + sizeof head + std::uint64_t{head[2]} * sizeof(Addr) + head[0] * 4ull;
        for (std::uint64_t symbol = last;; ++symbol) {
            std::uint32_t chain = 0;
            auto chainAt = fileOffset(chains + (symbol - head[1]) * 4, sizeof chain);
            if (!chainAt || !read(*chainAt, &chain, sizeof chain))
                return std::nullopt;
            if ((chain & 1) != 0)
                return symbol + 1;
        }
    }

    // The version tables: definitions and needs, each a chain that the loader follows until
    // an offset of 0 (whatever the counts say), and one version index for each symbol, which
    // must name a version that the tables give.
    std::optional<std::string> versions(Addr versym, std::uint64_t symbolCount, Addr verdef,
                                        Addr verneed, std::uint64_t strings,
                                        std::uint64_t stringSize) {
        const char* const fault = "the symbol version tables do not hold together";
        std::set<std::uint64_t> given = {0, 1}; // local and global
        auto name = [&](std::uint64_t offset) {
            return stringSize > 0 && terminated(strings, stringSize, offset);
        };
        // Reads the entry at address into entry when the loaded file holds it.
        auto entryAt = [&](Addr address, auto& entry) {
            auto at = fileOffset(address, sizeof entry);
            return at && read(*at, &entry, sizeof entry);
        };
        for (Addr at = verdef; at != 0;) {
            ElfW(Verdef) definition{};
            if (!entryAt(at, definition))
                return fault;
            Addr auxAt = at + definition.vd_aux;
            for (unsigned left = definition.vd_cnt; left > 0; --left) {
                ElfW(Verdaux) aux{};
                if (!entryAt(auxAt, aux) || !name(aux.vda_name))
                    return fault;
                auxAt += aux.vda_next;
            }
            given.insert(definition.vd_ndx & 0x7fff);
            at = definition.vd_next != 0 ? at + definition.vd_next : 0;
        }
        for (Addr at = verneed; at != 0;) {
            ElfW(Verneed) need{};
            if (!entryAt(at, need) || !name(need.vn_file))
                return fault;
            for (Addr auxAt = at + need.vn_aux;;) {
                ElfW(Vernaux) aux{};
                if (!entryAt(auxAt, aux) || !name(aux.vna_name))
                    return fault;
                given.insert(aux.vna_other & 0x7fff);
                if (aux.vna_next == 0)
                    break;
                auxAt += aux.vna_next;
            }
            at = need.vn_next != 0 ? at + need.vn_next : 0;
        }
        if (versym == 0)
            return std::nullopt;
        std::vector<ElfW(Versym)> indexes;
        auto at = fileOffset(versym, symbolCount * sizeof(ElfW(Versym)));
        if (!at || !readTable(*at, symbolCount, indexes))
            return fault;
        for (ElfW(Versym) index : indexes)
            if (given.count(index & 0x7fff) == 0)
                return fault;
        return std::nullopt;
    }

    // The compact list of relative relocations: each even entry is a place, each odd one a
    // bitmap of the places that follow the last one.
    std::optional<std::string> relativeList(Addr address, std::uint64_t size) {
        auto at = fileOffset(address, size);
        std::vector<Addr> entries;
        if (!at || !readTable(*at, size / sizeof(Addr), entries))
            return "a relocation table lies outside the file";
        Addr next = 0; // the first place the next bitmap stands for
        for (Addr entry : entries) {
            if ((entry & 1) == 0) {
                if (!mapped(entry, sizeof(Addr), !textRelocations_))
                    return "a relocation's place lies outside the loaded segments";
                if (auto fault = routineEntry(entry, relativeType, 0, valueAt(entry)))
                    return fault;
                next = entry + sizeof(Addr);
                continue;
            }
            constexpr unsigned bits = sizeof(Addr) * 8 - 1;
            for (unsigned bit = 0; bit < bits; ++bit) {
                const Addr place = next + bit * sizeof(Addr);
                if ((entry >> (bit + 1) & 1) == 0)
                    continue;
                if (!mapped(place, sizeof(Addr), !textRelocations_))
                    return "a relocation's place lies outside the loaded segments";
                if (auto fault = routineEntry(place, relativeType, 0, valueAt(place)))
                    return fault;
            }
            next += bits * sizeof(Addr);
        }
        return std::nullopt;
    }

    template <typename Entry>
    std::optional<std::string> relocations(Addr address, std::uint64_t size) {
        auto at = fileOffset(address, size);
        std::vector<Entry> entries;
        if (!at || !readTable(*at, size / sizeof(Entry), entries))
            return "a relocation table lies outside the file";
        for (const Entry& entry : entries) {
            if (!mapped(entry.r_offset, sizeof(Addr), !textRelocations_))
                return "a relocation's place lies outside the loaded segments";
            const std::uint64_t symbol = relocationSymbol(entry.r_info);
            if (symbol >= (symbolCount_ > 0 ? symbolCount_ : 1))
                return "a relocation names a symbol that does not exist";
            const std::uint64_t type = relocationType(entry.r_info);
            if (!loaderCarriesOut(type))
                return "a relocation of a kind that the system's loader does not carry out in a "
                       "module";
            Addr added = 0;
            if constexpr (std::is_same_v<Entry, Rela>) {
                // The pointer set must point into the module (or just past a part of it), and
                // at code where the loader will call it.
                added = static_cast<Addr>(entry.r_addend);
                if ((type == relativeType || type == indirectType) &&
                    !mapped(added, type == indirectType ? 1 : 0, false, type == indirectType))
                    return "a relocation points outside the module";
            } else {
                added = valueAt(entry.r_offset);
            }
            if (auto fault = routineEntry(entry.r_offset, type, symbol, added))
                return fault;
        }
        return std::nullopt;
    }

    // What the dynamic section says.
    struct Dynamic {
        std::uint64_t value[DT_NUM] = {};
        bool present[DT_NUM] = {};
        Addr gnuHash = 0, versym = 0, verdef = 0, verneed = 0;
        std::uint64_t relaCount = 0, relCount = 0; // the leading relative relocations
        std::vector<std::uint64_t> names;          // string offsets: needed libraries, search paths
    };

    static constexpr const char* badTable =
        "a table that the dynamic section names lies outside the file";
    static constexpr const char* routineFault =
        "an entry of an init or fini array is not set to the module's code";

    int fd_;
    std::uint64_t size_;
    Ehdr header_{};
    std::vector<Phdr> segments_;
    Dynamic dynamic_;
    std::optional<std::uint64_t> strings_; // the string table's offset in the file
    std::uint64_t symbolCount_ = 0;
    std::vector<Sym> symbols_;
    bool textRelocations_ = false;          // the loader may write to code while it relocates
    std::vector<LoadedPart> routineArrays_; // the init and fini arrays, which the loader calls
    std::set<Addr> routinesSet_;            // their entries that a relocation sets to code
};

} // namespace

namespace posix {

std::optional<std::string> checkModule(int fd, std::uint64_t size, std::vector<LoadedPart>& parts) {
    ElfCheck check(fd, size);
    if (auto fault = check.run())
        return fault;
    parts = check.parts();
    return std::nullopt;
}

} // namespace posix

} // namespace platform
