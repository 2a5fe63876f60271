// How a rewrite ends when the caller gives it CommitOptions, through both classes: a dry run
// that leaves the file (and a Profile) as they were, a backup of the old file, and the change
// told as a diff.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "../common/scratch.h"
#include "platform/text.h"
#include "vorlex/commit_options.h"
#include "vorlex/inifile.h"
#include "vorlex/profile.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::writeFile;

const std::string before = "[a]\nx = 1\ny = 2\n";
const std::string after = "[a]\nx = 1\ny = 3\n";
const std::string diff = "--- p.ini\n+++ p.ini\n@@ -1,3 +1,3 @@\n [a]\n x = 1\n-y = 2\n+y = 3\n";

// Sets y to 3 in the section a of the file at path, through one of the classes.
struct Way {
    const char* name;
    std::function<bool(const std::string& path, vorlex::CommitOptions& options)> setY;
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

const Way ways[] = {
    {"Profile",
     [](const std::string& path, vorlex::CommitOptions& options) {
         vorlex::Profile p = vorlex::Profile::load(path);
         bool changed = p.edit().set("a", "y", "3").commit(options);
         // A dry run leaves the Profile as the file is.
         EXPECT_EQ(p.get("a", "y"), options.dryRun ? "2" : "3");
         return changed;
     }},
    {"IniFile",
     [](const std::string& path, vorlex::CommitOptions& options) {
         IniFile profile;
         profile.setFileName(path.c_str(), nullptr);
         profile.setMatching(IniFile::Matching::exact);
         profile.setLineEnds(IniFile::LineEnds::asFile);
         EXPECT_EQ(profile.open(0), 1);
         IniFile::Edits edits;
         edits.set("a", "y", "3");
         bool done = profile.apply(edits, options) == 1;
         profile.close();
         return done;
     }},
};

class CommitOptions : public ::testing::TestWithParam<Way> {
protected:
    ScratchDir dir;
    std::string path = dir / "p.ini";
};

TEST_P(CommitOptions, ADryRunTellsTheChangeAndWritesNothing) {
    writeFile(path, before);
    auto identityBefore = std::filesystem::last_write_time(path);
    vorlex::CommitOptions options;
    options.dryRun = true;
    options.wantDiff = true;
    options.diffLabel = "p.ini";
    EXPECT_TRUE(GetParam().setY(path, options));
    EXPECT_TRUE(options.changed);
    EXPECT_EQ(options.diff, diff);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), identityBefore);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "the dry run left its temporary";
}

TEST_P(CommitOptions, ABackupHoldsTheOldFileAndTheDiffWhatChanged) {
    writeFile(path, before);
    vorlex::CommitOptions options;
    options.backupSuffix = ".old";
    options.wantDiff = true;
    options.diffLabel = "p.ini";
    EXPECT_TRUE(GetParam().setY(path, options));
    EXPECT_TRUE(options.changed);
    EXPECT_EQ(options.diff, diff);
    EXPECT_EQ(readFile(path), after);
    EXPECT_EQ(readFile(dir / "p.ini.old"), before);
}

TEST_P(CommitOptions, AnEditThatChangesNothingIsToldSoAndKeepsNoBackup) {
    writeFile(path, after);
    vorlex::CommitOptions options;
    options.backupSuffix = "~";
    options.wantDiff = true;
    options.diff = "left from before";
    options.changed = true;
    GetParam().setY(path, options);
    EXPECT_FALSE(options.changed);
    EXPECT_EQ(options.diff, "");
    EXPECT_EQ(readFile(path), after);
    EXPECT_FALSE(std::filesystem::exists(dir / "p.ini~"));
}

INSTANTIATE_TEST_SUITE_P(BothClasses, CommitOptions, ::testing::ValuesIn(ways),
                         [](const ::testing::TestParamInfo<Way>& row) {
                             return std::string(row.param.name);
                         });

TEST(ProfileCommitOptions, ADryRunOfAFileToBeCreatedLeavesItMissing) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    vorlex::ProfileOptions load;
    load.missingIsEmpty = true;
    vorlex::Profile p = vorlex::Profile::load(path, load);
    vorlex::CommitOptions options;
    options.dryRun = true;
    options.wantDiff = true;
    options.diffLabel = "p.ini";
    EXPECT_TRUE(p.edit().set("a", "k", "1").commit(options));
    const std::string end(platform::nativeLineEnd);
    EXPECT_EQ(options.diff, "--- p.ini\n+++ p.ini\n@@ -0,0 +1,2 @@\n+[a]" + end + "+k = 1" + end);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(p.text(), "");
}

TEST(ProfileCommitOptions, ADryRunOfAParsedProfileKeepsItsText) {
    vorlex::Profile p = vorlex::Profile::parse(before);
    vorlex::CommitOptions options;
    options.dryRun = true;
    options.wantDiff = true;
    options.diffLabel = "p.ini";
    EXPECT_TRUE(p.edit().set("a", "y", "3").commit(options));
    EXPECT_EQ(options.diff, diff);
    EXPECT_EQ(p.text(), before);
}

} // namespace
