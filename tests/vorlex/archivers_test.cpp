// The bundled example packed through the built vorlex and the configuration the build puts
// beside it, with the real Zip, Arj and Lha archivers and a stand-in for Rar. Archivers often
// end with status 0 when a listed file is missing, so every archive's listing is checked.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

const std::set<std::string> distribution = {"dist/README.TXT", "dist/HELLO.BAT",
                                            "dist/doc/MANUAL.TXT"};

struct ArchiverCase {
    const char* name;
    const char* mode;
    const char* archive;
    const char* backup;
    const char* lister;     // a command that lists the archive named after it
    const char* pathPrefix; // lines of the listing that name a member begin with this
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ArchiverCase& c, std::ostream* os) { *os << c.name; }

// The members of an archive as its lister reports them.
std::set<std::string> members(const ArchiverCase& c, const std::string& directory,
                              const std::vector<std::string>& environment) {
    auto outcome = vorlex_test::runProgram(
        "/bin/sh", {"sh", "-c", std::string(c.lister) + " '" + c.archive + "'"}, directory,
        environment);
    EXPECT_EQ(outcome.status, 0) << c.lister << ": " << outcome.err;
    std::set<std::string> names;
    std::istringstream lines(outcome.out);
    const std::string prefix = c.pathPrefix;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(prefix) && line.substr(prefix.size()) != c.archive)
            names.insert(line.substr(prefix.size()));
    return names;
}

class VorlexArchiver : public testing::TestWithParam<ArchiverCase> {};

TEST_P(VorlexArchiver, PacksTheExampleAndMovesTheEarlierArchiveAside) {
    const ArchiverCase& c = GetParam();
    testing_support::ScratchDir scratch;
    const std::string work = scratch / "work";
    fs::create_directories(work);
    fs::copy(EXAMPLES_DIR "/dist", work + "/dist", fs::copy_options::recursive);
    fs::copy_file(EXAMPLES_DIR "/dist.lst", work + "/dist.lst");
    // The stand-in for Rar answers to its name on the search path.
    fs::create_directories(scratch / "bin");
    fs::create_symlink(FAKE_RAR, scratch / "bin/rar");
    auto environment = vorlex_test::environmentFor({scratch / "bin"}, {});

    for (int run = 0; run < 2; ++run) {
        auto outcome = vorlex_test::runProgram(
            VORLEX_PROGRAM, {VORLEX_PROGRAM, c.mode, c.archive, "dist.lst"}, work, environment);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::string warning = std::string("Warning: file '") + c.archive +
                                    "' exists, renamed to '" + c.backup + "'\n";
        if (run == 0)
            EXPECT_EQ(outcome.out.find("Warning"), std::string::npos) << outcome.out;
        else
            EXPECT_TRUE(outcome.out.starts_with(warning)) << outcome.out;
        EXPECT_NE(outcome.err.find("Spawning: "), std::string::npos);
        EXPECT_EQ(members(c, work, environment), distribution);
    }
    // The first run's archive went aside whole and can still be listed under its new name.
    ASSERT_TRUE(fs::exists(work + "/" + c.backup));
    fs::rename(work + "/" + c.backup, work + "/" + c.archive);
    EXPECT_EQ(members(c, work, environment), distribution);
}

// Names that close the bundled templates' quotes are refused, so nothing but the archiver runs.
TEST_P(VorlexArchiver, RefusesNamesThatWouldRunAnotherCommand) {
    const ArchiverCase& c = GetParam();
    testing_support::ScratchDir scratch;
    const std::string work = scratch / "work";
    fs::create_directories(work);
    const std::string breakOut = "x';touch PWNED;'";
    const std::pair<std::string, std::string> names[] = {{breakOut + c.archive, "l.lst"},
                                                         {c.archive, breakOut + ".lst"}};
    for (const auto& [archive, listFile] : names) {
        SCOPED_TRACE(archive + " " + listFile);
        testing_support::writeFile(work + "/" + listFile, "");
        auto outcome =
            vorlex_test::runProgram(VORLEX_PROGRAM, {VORLEX_PROGRAM, c.mode, archive, listFile},
                                    work, vorlex_test::environmentFor({}, {}));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.out.find("holds the character ' (0x27)"), std::string::npos)
            << outcome.out;
        EXPECT_FALSE(fs::exists(work + "/PWNED"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vorlex, VorlexArchiver,
    testing::Values(ArchiverCase{"Zip", "zip", "dist.zip", "dist.BAK", "unzip -Z1", ""},
                    ArchiverCase{"Arj", "arj", "dist.arj", "dist.BAK", "7z l -slt", "Path = "},
                    ArchiverCase{"Lha", "lha", "dist.lzh", "dist.BAK", "7z l -slt", "Path = "},
                    ArchiverCase{"Rar", "rar", "dist.rar", "dist.BAK", "rar lb", ""}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
