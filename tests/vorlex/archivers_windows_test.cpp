// The bundled example packed through the built vorlex.exe and the Windows configuration the
// build puts beside it, through cmd.exe, with the project's stand-in for each archiver found on
// the search path under the archiver's name.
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

// What the stand-in records for the example: each member and its size.
std::set<std::string> distribution() {
    std::set<std::string> members;
    for (const char* name : {"dist/README.TXT", "dist/HELLO.BAT", "dist/doc/MANUAL.TXT"})
        members.insert(std::string(name) + " " +
                       std::to_string(fs::file_size(fs::path(EXAMPLES_DIR) / name)));
    return members;
}

struct ArchiverCase {
    const char* name;
    const char* mode;
    const char* archive;
    const char* tool; // the archiver the configuration names, which the stand-in records
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ArchiverCase& c, std::ostream* os) { *os << c.name; }

// The members the stand-in wrote into an archive, after the line that names the archiver.
std::set<std::string> members(const std::string& archive, const char* tool) {
    std::istringstream lines(testing_support::readFile(archive));
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, tool);
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.insert(line);
    return names;
}

class VorlexArchiver : public testing::TestWithParam<ArchiverCase> {
protected:
    testing_support::ScratchDir scratch;
    std::string work = scratch / "work";
    std::string bin = scratch / "bin";
    void SetUp() override {
        fs::create_directories(work);
        fs::create_directories(bin);
        for (const char* tool : {"zip", "arj", "lha", "rar"})
            fs::copy_file(STANDIN_ARCHIVER, bin + "/" + tool + ".exe");
    }
};

TEST_P(VorlexArchiver, PacksTheExampleAndMovesTheEarlierArchiveAside) {
    const ArchiverCase& c = GetParam();
    fs::copy(EXAMPLES_DIR "/dist", work + "/dist", fs::copy_options::recursive);
    fs::copy_file(EXAMPLES_DIR "/dist.lst", work + "/dist.lst");
    auto environment = vorlex_test::environmentFor({bin}, {});
    for (int run = 0; run < 2; ++run) {
        auto outcome = vorlex_test::runProgram(
            VORLEX_PROGRAM, {VORLEX_PROGRAM, c.mode, c.archive, "dist.lst"}, work, environment);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::string warning =
            std::string("Warning: file '") + c.archive + "' exists, renamed to 'dist.BAK'\n";
        EXPECT_EQ(outcome.out, run == 0 ? "" : warning);
        EXPECT_NE(outcome.err.find("Spawning: "), std::string::npos);
        EXPECT_EQ(members(work + "/" + c.archive, c.tool), distribution());
    }
    EXPECT_EQ(members(work + "/dist.BAK", c.tool), distribution());
}

// Names that cmd.exe could take for more than text are refused, so nothing but the archiver
// runs.
TEST_P(VorlexArchiver, RefusesNamesThatWouldRunAnotherCommand) {
    const ArchiverCase& c = GetParam();
    const std::string breakOut = "x\"&echo PWNED>PWNED&\"";
    const std::pair<std::string, std::string> names[] = {{breakOut + c.archive, "l.lst"},
                                                         {c.archive, "l&echo PWNED>PWNED.lst"}};
    for (const auto& [archive, listFile] : names) {
        SCOPED_TRACE(archive + " " + listFile);
        auto outcome =
            vorlex_test::runProgram(VORLEX_PROGRAM, {VORLEX_PROGRAM, c.mode, archive, listFile},
                                    work, vorlex_test::environmentFor({bin}, {}));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.out.find("which cannot be passed safely"), std::string::npos)
            << outcome.out;
        EXPECT_FALSE(fs::exists(work + "/PWNED"));
    }
}

INSTANTIATE_TEST_SUITE_P(Vorlex, VorlexArchiver,
                         testing::Values(ArchiverCase{"Zip", "zip", "dist.zip", "zip"},
                                         ArchiverCase{"Arj", "arj", "dist.arj", "arj"},
                                         ArchiverCase{"Lha", "lha", "dist.lzh", "lha"},
                                         ArchiverCase{"Rar", "rar", "dist.rar", "rar"}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
