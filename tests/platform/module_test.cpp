// Module files loaded through the platform layer: what the loaded module's names and memory
// answer, and the errors of files that are no modules.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "../common/scratch.h"
#include "modkit/kit.hpp"
#include "platform/module.h"

namespace {

// A module file's name here, and a module of the system that a bare name must not reach.
#if defined(_WIN32)
constexpr char moduleName[] = "fake.dll";
constexpr char systemModule[] = "kernel32.dll";
#else
constexpr char moduleName[] = "fake.so";
// Given without a slash, this name is one the system's loader finds along its own search path, so
// a load that handed it on unchanged would succeed.
constexpr char systemModule[] = "libc.so.6";
#endif

using platform::ErrorCode;
using platform::Module;

TEST(Module, FindsOnlyWhatTheModuleItselfHolds) {
    Module module;
    std::string detail;
    // load() returns an error that counts as true when something went wrong, so ASSERT_FALSE means
    // the module was loaded. The detail is text for the message.
    ASSERT_FALSE(module.load(FAKE_MODULE, &detail)) << detail;
    ASSERT_TRUE(module.loaded());
    // find() takes the size the caller is about to read and gives null if the module does not hold
    // that much at the name, so the cast is followed by a null check before any field is used.
    const auto* header = static_cast<const modkit::ModuleHeader*>(
        module.find(modkit::headerSymbol, sizeof(modkit::ModuleHeader)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->signature, modkit::headerSignature);
    EXPECT_TRUE(module.holds(header, sizeof *header));
    EXPECT_FALSE(module.holds(header, sizeof *header, true)) << "data is no code";
    // The third argument asks for memory that can be executed. One byte is enough, as the length
    // of a function is not known here.
    EXPECT_TRUE(module.holds(reinterpret_cast<const void*>(header->entry), 1, true));
    EXPECT_TRUE(module.holds(header->services, sizeof(modkit::ServiceTable)));

    // More than the module holds there, a name it only takes from the C library, no name.
    EXPECT_EQ(module.find(modkit::headerSymbol, std::size_t{1} << 40), nullptr);
    EXPECT_EQ(module.find("memcpy", 1), nullptr);
    EXPECT_EQ(module.find("no_such_name", 1), nullptr);
    // A local variable lies on the stack, outside the module's memory.
    int local = 0;
    EXPECT_FALSE(module.holds(&local, sizeof local));

    EXPECT_TRUE(module.load(FAKE_MODULE)) << "a second load is refused";
}

TEST(Module, TakesABareNameInTheCurrentDirectoryNeverOnTheLibraryPath) {
    testing_support::ScratchDir scratch(true);
    std::filesystem::copy_file(FAKE_MODULE, scratch / moduleName);
    // Each name gets a Module of its own, because an object that has loaded once refuses a second
    // load.
    Module here;
    std::string detail;
    EXPECT_FALSE(here.load(moduleName, &detail)) << detail;
    Module system;
    // The system's library is not in the scratch directory, so the bare name has to end in
    // notFound.
    EXPECT_EQ(system.load(systemModule).code(), ErrorCode::notFound);
    EXPECT_FALSE(system.loaded());
}

#if !defined(_WIN32)
// After another module: a module loaded later is itself, never taken for the first.
TEST(Module, ATrialInAChildRefusesAModuleThatEndsTheProcessAsItLoads) {
    Module living;
    std::string detail;
    ASSERT_FALSE(living.load(FAKE_MODULE, &detail, platform::LoadTrial::inChild)) << detail;
    EXPECT_NE(living.find(modkit::headerSymbol, sizeof(modkit::ModuleHeader)), nullptr);

    // This module aborts while it loads. With inChild the load is tried in a child process first,
    // so the signal ends that child, and the test lives on to read the error.
    Module dying;
    EXPECT_EQ(dying.load(FAKE_MODULE_ABORT, &detail, platform::LoadTrial::inChild).code(),
              ErrorCode::other);
    EXPECT_EQ(detail, "loading it killed a trial process by SIGABRT");
    EXPECT_FALSE(dying.loaded());
}
#endif

TEST(Module, NamesWhatIsWrongWithAFileThatIsNoModule) {
    testing_support::ScratchDir scratch;
#if !defined(_WIN32)
    // Opening a FIFO for reading normally waits until a writer comes, so the kind of file has to
    // be known before it is read, or this test would hang.
    ASSERT_EQ(::mkfifo((scratch / "fifo.so").c_str(), 0644), 0);
#endif
    testing_support::writeFile(scratch / "empty.so", "");
    // The text starts with MZ, as Windows executables do, so looking at the first two bytes would
    // not be enough to refuse it.
    testing_support::writeFile(scratch / "text.so", "MZ but nothing more of a module\n");
    struct Case {
        const char* what;
        std::string path;
        ErrorCode code;
    };
    const Case cases[] = {
        {"missing", scratch / "missing.so", ErrorCode::notFound},
        {"directory", scratch.path().string(), ErrorCode::notRegular},
#if defined(_WIN32)
        {"device", "NUL", ErrorCode::notRegular},
#else
        {"FIFO", scratch / "fifo.so", ErrorCode::notRegular},
        {"device", "/dev/zero", ErrorCode::notRegular},
#endif
        {"empty", scratch / "empty.so", ErrorCode::other},
        {"text", scratch / "text.so", ErrorCode::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each row keeps one failure from touching the next.
        Module module;
        std::string detail;
        EXPECT_EQ(module.load(c.path.c_str(), &detail).code(), c.code);
        EXPECT_FALSE(detail.empty());
        // The detail says what is wrong but leaves out the path, so a caller that names the file
        // itself does not print it twice.
        EXPECT_EQ(detail.find(c.path), std::string::npos) << detail;
        EXPECT_FALSE(module.loaded());
    }
}

} // namespace
