// The host given module files that are broken, cut short or no files at all: each is refused
// with a message and status 2, and none reaches the system's loader in a state that could end
// the host by a signal or make it wait.
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
// The old segment keywords that windows.h still defines would take these names.
#undef far
#undef near
#else
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#endif

#include "../common/run_program.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::writeFile;

#if !defined(_WIN32)
using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);
using Dyn = ElfW(Dyn);
using Sym = ElfW(Sym);

// Views of a module's bytes for the cases that change one field.
Ehdr& header(std::string& bytes) { return *reinterpret_cast<Ehdr*>(bytes.data()); }

Phdr* segment(std::string& bytes, ElfW(Word) type, int skip = 0) {
    auto* table = reinterpret_cast<Phdr*>(bytes.data() + header(bytes).e_phoff);
    for (int i = 0; i < header(bytes).e_phnum; ++i)
        if (table[i].p_type == type && skip-- == 0)
            return &table[i];
    return nullptr;
}

Shdr* section(std::string& bytes, ElfW(Word) type) {
    auto* table = reinterpret_cast<Shdr*>(bytes.data() + header(bytes).e_shoff);
    for (int i = 0; i < header(bytes).e_shnum; ++i)
        if (table[i].sh_type == type)
            return &table[i];
    return nullptr;
}

#endif

template <typename T> T* at(std::string& bytes, std::uint64_t offset) {
    return reinterpret_cast<T*>(bytes.data() + offset);
}

// Far beyond any module's own memory.
constexpr std::uint64_t far = std::uint64_t{1} << 40;

struct BrokenCase {
    const char* name;
    std::function<void(std::string& bytes)> breakModule; // changes the built module's bytes
    const char* reason;                                  // what the message must say
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

std::function<void(std::string&)> cutTo(std::size_t size) {
    return [size](std::string& bytes) { bytes.resize(size); };
}

#if defined(_WIN32)
// Where the PE header of the module's bytes begins.
std::uint32_t peAt(std::string& bytes) {
    return static_cast<std::uint32_t>(at<IMAGE_DOS_HEADER>(bytes, 0)->e_lfanew);
}

IMAGE_FILE_HEADER& fileHeader(std::string& bytes) {
    return *at<IMAGE_FILE_HEADER>(bytes, peAt(bytes) + sizeof(DWORD));
}

IMAGE_SECTION_HEADER* firstSection(std::string& bytes) {
    return at<IMAGE_SECTION_HEADER>(bytes, peAt(bytes) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER) +
                                               fileHeader(bytes).SizeOfOptionalHeader);
}

const BrokenCase brokenCases[] = {
    {"Empty", cutTo(0), "the file is empty"},
    {"PartOfTheMzHeader", cutTo(10), "too short for an MZ header"},
    {"NoMzHeader", [](std::string& b) { b[0] = 'X'; }, "no MZ header"},
    {"MzHeaderOnly", cutTo(sizeof(IMAGE_DOS_HEADER)), "PE header lies past the end of the file"},
    {"PeHeaderFarAway", [](std::string& b) { at<IMAGE_DOS_HEADER>(b, 0)->e_lfanew = 0x7ffffff0; },
     "PE header lies past the end of the file"},
    {"NoPeSignature", [](std::string& b) { b[peAt(b)] = 'X'; }, "no PE header"},
    {"AnotherMachine", [](std::string& b) { fileHeader(b).Machine = 0x01c4; }, "another kind"},
    {"NoDll", [](std::string& b) { fileHeader(b).Characteristics &= ~IMAGE_FILE_DLL; },
     "not a DLL"},
    {"CutInTheOptionalHeader",
     [](std::string& b) { b.resize(peAt(b) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER) + 8); },
     "optional header lies past the end of the file"},
    {"SectionsWithoutEnd", [](std::string& b) { fileHeader(b).NumberOfSections = 0xffff; },
     "section table lies past the end of the file"},
    {"SectionFarAway", [](std::string& b) { firstSection(b)->PointerToRawData = 0x7ffffff0; },
     "a section lies past the end of the file"},
    {"SectionOutsideTheImage", [](std::string& b) { firstSection(b)->VirtualAddress = 0x7ffffff0; },
     "a section lies outside the image"},
    {"CutInTheMiddle", [](std::string& b) { b.resize(b.size() / 2); }, "past the end of the file"},
    {"LastByteMissing", [](std::string& b) { b.pop_back(); }, "past the end of the file"},
};
#else
// Gives the dynamic section's entry of one kind another kind's tag.
std::function<void(std::string&)> retag(ElfW(Sxword) from, ElfW(Sxword) to) {
    return [from, to](std::string& bytes) {
        const Phdr* dynamic = segment(bytes, PT_DYNAMIC);
        auto* entries = at<Dyn>(bytes, dynamic->p_offset);
        for (std::size_t i = 0; i < dynamic->p_filesz / sizeof(Dyn); ++i)
            if (entries[i].d_tag == from)
                entries[i].d_tag = to;
    };
}

// The loadable segment that the loader may write to.
Phdr* writableSegment(std::string& bytes) {
    for (int skip = 0; Phdr* load = segment(bytes, PT_LOAD, skip); ++skip)
        if ((load->p_flags & PF_W) != 0)
            return load;
    return nullptr;
}

// The dynamic section's entry of one kind.
Dyn& dynamicEntry(std::string& bytes, ElfW(Sxword) tag) {
    const Phdr* dynamic = segment(bytes, PT_DYNAMIC);
    auto* entries = at<Dyn>(bytes, dynamic->p_offset);
    for (std::size_t i = 0; i < dynamic->p_filesz / sizeof(Dyn); ++i)
        if (entries[i].d_tag == tag)
            return entries[i];
    throw std::runtime_error("no such dynamic entry");
}

#if defined(__x86_64__)
// The relocations that the loader carries out as it loads (those of the procedure linkage
// table aside).
std::span<ElfW(Rela)> relocations(std::string& bytes) {
    const Shdr* table = section(bytes, SHT_RELA);
    return {at<ElfW(Rela)>(bytes, table->sh_offset), table->sh_size / sizeof(ElfW(Rela))};
}

// The relocation that sets the pointer at place.
ElfW(Rela) & relocationOf(std::string& bytes, std::uint64_t place) {
    for (ElfW(Rela) & relocation : relocations(bytes))
        if (relocation.r_offset == place)
            return relocation;
    throw std::runtime_error("no relocation sets that place");
}

std::function<void(std::string&)> setDynamic(ElfW(Sxword) tag, std::uint64_t value) {
    return [tag, value](std::string& bytes) { dynamicEntry(bytes, tag).d_un.d_val = value; };
}

// The first init routine's entry and the first fini routine's.
std::uint64_t firstInit(std::string& bytes) {
    return dynamicEntry(bytes, DT_INIT_ARRAY).d_un.d_ptr;
}
std::uint64_t firstFini(std::string& bytes) {
    return dynamicEntry(bytes, DT_FINI_ARRAY).d_un.d_ptr;
}

// Read-only data of the module, neither code nor writable.
std::uint64_t readOnlyData(std::string& bytes) { return segment(bytes, PT_GNU_EH_FRAME)->p_vaddr; }
#endif

const BrokenCase brokenCases[] = {
    {"Empty", cutTo(0), "the file is empty"},
    {"PartOfTheElfHeader", cutTo(10), "too short for an ELF header"},
    {"ElfHeaderOnly", cutTo(sizeof(Ehdr)), "program headers lie past the end of the file"},
    {"CutInTheProgramHeaders", cutTo(sizeof(Ehdr) + sizeof(Phdr) + 5),
     "program headers lie past the end of the file"},
    {"CutAt1000", cutTo(1000), "past the end of the file"},
    {"CutInTheMiddle", [](std::string& b) { b.resize(b.size() / 2); }, "past the end of the file"},
    {"LastByteMissing", [](std::string& b) { b.pop_back(); }, "past the end of the file"},
    {"Garbage",
     [](std::string& b) {
         unsigned state = 12345;
         for (char& c : b)
             c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
     },
     "not an ELF file"},
    {"Text",
     [](std::string& b) {
         b.clear();
         for (int i = 0; i < 20; ++i)
             b += "not a module\n";
     },
     "not an ELF file"},
    {"OtherClass",
     [](std::string& b) {
         header(b).e_ident[EI_CLASS] =
             header(b).e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
     },
     "another kind of machine"},
    {"OtherByteOrder",
     [](std::string& b) {
         header(b).e_ident[EI_DATA] =
             header(b).e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
     },
     "another kind of machine"},
    {"Executable", [](std::string& b) { header(b).e_type = ET_EXEC; }, "not a shared object"},
    {"ProgramHeadersOfAnotherEntrySize",
     [](std::string& b) { header(b).e_phentsize = sizeof(Phdr) + 8; }, "no usable program headers"},
    {"SectionHeadersOfAnotherEntrySize",
     [](std::string& b) { header(b).e_shentsize = sizeof(Shdr) + 8; },
     "section headers of the wrong size"},
    {"LoadSegmentThatCannotBeRead", [](std::string& b) { writableSegment(b)->p_flags &= ~PF_R; },
     "a loadable segment cannot be read"},
    {"SegmentPastTheEnd", [](std::string& b) { segment(b, PT_LOAD)->p_filesz = b.size() + 1; },
     "segment lies past the end of the file"},
    {"LoadSegmentLargerInTheFileThanInMemory",
     [](std::string& b) { writableSegment(b)->p_filesz = writableSegment(b)->p_memsz + 1; },
     "larger in the file than in memory"},
    {"LoadSegmentsOverlapping", [](std::string& b) { segment(b, PT_LOAD, 1)->p_vaddr = 0; },
     "overlap or are out of order"},
    // In their order, the second beginning at the first one's last byte.
    {"LoadSegmentsOverlappingByOneByte",
     [](std::string& b) {
         const Phdr* first = segment(b, PT_LOAD);
         segment(b, PT_LOAD, 1)->p_vaddr = first->p_vaddr + first->p_memsz - 1;
     },
     "overlap or are out of order"},
    {"ReadOnlyPartOutsideTheModule",
     [](std::string& b) { segment(b, PT_GNU_RELRO)->p_memsz += far; },
     "segment lies outside the loaded segments"},
    {"DynamicSectionWithoutEnd", retag(DT_NULL, DT_DEBUG), "dynamic section has no end"},
    // The loader reads a tag cut to 32 bits, here as the string table's size.
    {"DynamicEntryOfNoKnownKind", retag(DT_STRSZ, DT_STRSZ + (ElfW(Sxword){1} << 40)),
     "entry of no known kind"},
    {"RelocationsWithoutTheirEntrySize", retag(DT_RELAENT, DT_DEBUG), "entries of the wrong size"},
    {"RelocationsWithoutTheirSize", retag(DT_RELASZ, DT_DEBUG), "table without its size"},
    {"VersionTablesWithoutSymbolVersions", retag(DT_VERSYM, DT_DEBUG),
     "version tables do not hold together"},
    {"VersionThatDoesNotExist",
     [](std::string& b) { at<ElfW(Versym)>(b, section(b, SHT_GNU_versym)->sh_offset)[1] = 0x7ff0; },
     "version tables do not hold together"},
    // Just past the last byte of the string table.
    {"LibraryNamePastTheStrings",
     [](std::string& b) {
         dynamicEntry(b, DT_NEEDED).d_un.d_val = dynamicEntry(b, DT_STRSZ).d_un.d_val;
     },
     "a library name lies outside the string table"},
    {"SymbolNameOutsideTheStrings",
     [](std::string& b) { at<Sym>(b, section(b, SHT_DYNSYM)->sh_offset)[1].st_name = 0xfffffff; },
     "name lies outside the string table"},
    {"HeaderOutsideTheModule",
     [](std::string& b) {
         const Shdr* symbols = section(b, SHT_DYNSYM);
         const Shdr* strings = at<Shdr>(b, header(b).e_shoff) + symbols->sh_link;
         auto* table = at<Sym>(b, symbols->sh_offset);
         for (std::size_t i = 0; i < symbols->sh_size / sizeof(Sym); ++i)
             if (std::strcmp(b.data() + strings->sh_offset + table[i].st_name, "modkit_header") ==
                 0)
                 table[i].st_value += far;
     },
     "no module header"},
#if defined(__x86_64__)
    {"RelocationNamingTheSymbolPastTheEnd",
     [](std::string& b) {
         const auto count = section(b, SHT_DYNSYM)->sh_size / sizeof(Sym);
         ElfW(Rela)& last = relocations(b).back();
         last.r_info = ELF64_R_INFO(count, ELF64_R_TYPE(last.r_info));
     },
     "names a symbol that does not exist"},
    // What the system's loader asserts rather than checks: the form of the linkage relocations,
    // and that the relocations the count calls relative are.
    {"LinkageRelocationsOfNoForm", setDynamic(DT_PLTREL, 0),
     "a form that this machine does not use"},
    {"LinkageRelocationsOfTheOtherForm", setDynamic(DT_PLTREL, DT_REL),
     "a form that this machine does not use"},
    {"LinkageRelocationsWithoutTheirTable", retag(DT_JMPREL, DT_DEBUG),
     "linkage relocations without their table"},
    // An empty table, in the place of the dynamic section's end, with a new end after it.
    {"RelocationsOfTheOtherForm",
     [](std::string& b) {
         Dyn* end = &dynamicEntry(b, DT_NULL);
         const Phdr* dynamic = segment(b, PT_DYNAMIC);
         if (end + 4 > at<Dyn>(b, dynamic->p_offset + dynamic->p_filesz))
             throw std::runtime_error("no room for more entries in the dynamic section");
         end[0] = {DT_REL, {dynamicEntry(b, DT_RELA).d_un.d_val}};
         end[1] = {DT_RELSZ, {0}};
         end[2] = {DT_RELENT, {sizeof(ElfW(Rel))}};
         end[3] = {DT_NULL, {0}};
     },
     "relocations of a form that this machine does not use"},
    {"RelativeCountBeyondTheRelativeRelocations",
     [](std::string& b) { ++dynamicEntry(b, DT_RELACOUNT).d_un.d_val; },
     "count of relative relocations takes in others"},
    {"OtherRelocationInsideTheRelativeCount",
     [](std::string& b) {
         ElfW(Rela)& last = relocations(b)[dynamicEntry(b, DT_RELACOUNT).d_un.d_val - 1];
         last.r_info = ELF64_R_INFO(0, R_X86_64_64);
     },
     "count of relative relocations takes in others"},
    {"RelocationOfNoKnownKind",
     [](std::string& b) {
         ElfW(Rela)& last = relocations(b).back();
         last.r_info = ELF64_R_INFO(ELF64_R_SYM(last.r_info), 200);
     },
     "a kind that the system's loader does not carry out"},
    {"CopyRelocation",
     [](std::string& b) {
         ElfW(Rela)& last = relocations(b).back();
         last.r_info = ELF64_R_INFO(ELF64_R_SYM(last.r_info), R_X86_64_COPY);
     },
     "a kind that the system's loader does not carry out"},
    // The loader calls each entry of the init and fini arrays as it stands.
    {"InitArrayAtTheElfHeader", setDynamic(DT_INIT_ARRAY, 0),
     "init or fini array lies outside the module's writable memory"},
    {"FiniArrayInReadOnlyData",
     [](std::string& b) { setDynamic(DT_FINI_ARRAY, readOnlyData(b))(b); },
     "init or fini array lies outside the module's writable memory"},
    {"InitEntryThatNoRelocationSets",
     [](std::string& b) {
         const Phdr* data = writableSegment(b);
         relocationOf(b, firstInit(b)).r_offset = data->p_vaddr + data->p_memsz - 8;
     },
     "entry of an init or fini array is not set to the module's code"},
    {"FiniEntryAtTheElfHeader", [](std::string& b) { relocationOf(b, firstFini(b)).r_addend = 0; },
     "entry of an init or fini array is not set to the module's code"},
    {"FiniEntryInReadOnlyData",
     [](std::string& b) { relocationOf(b, firstFini(b)).r_addend = readOnlyData(b); },
     "entry of an init or fini array is not set to the module's code"},
    {"FiniArrayTakingInTheDataAfterIt",
     [](std::string& b) { dynamicEntry(b, DT_FINI_ARRAYSZ).d_un.d_val += 8; },
     "entry of an init or fini array is not set to the module's code"},
    // Code of the module that every check accepts as an init routine: the module's start as a
    // program, which writes the banner and ends the process with status 1. Only the trial in
    // a child survives it.
    {"InitEntryThatEndsTheProcess",
     [](std::string& b) { relocationOf(b, firstInit(b)).r_addend = header(b).e_entry; },
     "cannot load module: loading it ended a trial process with status 1"},
    {"RelocationOutsideTheModule",
     [](std::string& b) {
         const Shdr* relocations = section(b, SHT_RELA);
         auto* table = at<ElfW(Rela)>(b, relocations->sh_offset);
         for (std::size_t i = 0; i < relocations->sh_size / sizeof(ElfW(Rela)); ++i)
             if (ELF64_R_TYPE(table[i].r_info) == R_X86_64_RELATIVE)
                 table[i].r_addend += far;
     },
     "relocation points outside the module"},
#endif
    // A module whose own init routine ends the process by a signal.
    {"InitRoutineThatAborts", [](std::string& b) { b = readFile(FAKE_MODULE_ABORT); },
     "cannot load module: loading it killed a trial process by SIGABRT"},
};

#endif

class BrokenModule : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenModule, IsRefusedWithAMessageAndStatus2) {
    ScratchDir scratch;
    std::string bytes = readFile(TAMVIK_MODULE);
    ASSERT_GT(bytes.size(), 4096u);
    GetParam().breakModule(bytes);
    const std::string module = scratch / "broken.so";
    writeFile(module, bytes);
    const auto result = testing_support::runProgram({MODHOST_PROGRAM, module, "x"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Modhost, BrokenModule, testing::ValuesIn(brokenCases),
                         [](const auto& test) { return std::string(test.param.name); });

#if !defined(_WIN32) && defined(__x86_64__)
// The file offset of the module's main routine, found by its name in the symbol table. The
// rows plant x86-64 instructions there.
std::uint64_t mainRoutine(std::string& bytes) {
    const Shdr* sections = at<Shdr>(bytes, header(bytes).e_shoff);
    const Shdr* symbols = section(bytes, SHT_SYMTAB);
    if (symbols == nullptr)
        throw std::runtime_error("the module has no symbol table");
    const Shdr& names = sections[symbols->sh_link];
    const auto* table = at<Sym>(bytes, symbols->sh_offset);
    for (std::size_t i = 0; i < symbols->sh_size / sizeof(Sym); ++i)
        if (std::strcmp(bytes.data() + names.sh_offset + table[i].st_name,
                        "_Z10moduleMainsPKPKc") == 0) {
            const Shdr& code = sections[table[i].st_shndx];
            return code.sh_offset + (table[i].st_value - code.sh_addr);
        }
    throw std::runtime_error("no main routine in the symbol table");
}

struct CrashCase {
    const char* name;
    std::string code; // what the main routine begins with instead
    const char* named;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

const CrashCase crashCases[] = {
    {.name = "IllegalInstruction", .code = "\x0f\x0b", .named = "illegal instruction"}, // ud2
    // xor eax, eax; mov [rax], al
    {.name = "WriteThroughANullPointer",
     .code = std::string("\x31\xc0\x88\x00", 4),
     .named = "segmentation fault"},
    // xor ecx, ecx; div ecx
    {.name = "DivisionByZero", .code = "\x31\xc9\xf7\xf1", .named = "floating point exception"},
    // call itself, for ever: the stack runs over, and the report needs a stack of its own.
    {.name = "StackOverrun",
     .code = std::string("\xe8\xfb\xff\xff\xff", 5),
     .named = "segmentation fault"},
    {.name = "Breakpoint", .code = "\xcc", .named = "breakpoint trap"}, // int3
};

class CrashingModule : public testing::TestWithParam<CrashCase> {};

// A module that passes every check and crashes in its own code.
TEST_P(CrashingModule, IsReportedByItsSignalWithStatus2) {
    ScratchDir scratch;
    std::string bytes = readFile(TAMVIK_MODULE);
    bytes.replace(mainRoutine(bytes), GetParam().code.size(), GetParam().code);
    const std::string module = scratch / "crashing.so";
    writeFile(module, bytes);
    const auto result = testing_support::runProgram({MODHOST_PROGRAM, module, "x"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("modhost: the module crashed: ") + GetParam().named + "\n");
}

INSTANTIATE_TEST_SUITE_P(Modhost, CrashingModule, testing::ValuesIn(crashCases),
                         [](const auto& test) { return std::string(test.param.name); });
#endif

TEST(Modhost, RefusesWhatIsNoRegularFileWithoutWaiting) {
    ScratchDir scratch;
    struct Case {
        std::string path;
        const char* reason;
    };
#if defined(_WIN32)
    const Case cases[] = {
        {scratch.path().string(), "a directory"},
        {"NUL", "not a regular file"},
    };
#else
    const std::string fifo = scratch / "module.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Case cases[] = {
        {fifo, "not a regular file"},
        {scratch.path().string(), "a directory"},
        {"/dev/null", "not a regular file"},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = testing_support::runProgram({MODHOST_PROGRAM, c.path, "x"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    }
}

} // namespace
