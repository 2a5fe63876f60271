// How a rewrite ends when the caller gives it CommitOptions, through both classes: a dry run
// that leaves the file (and a Profile) as they were, a backup of the old file, the change
// told as a diff, and a read-only file refused whatever the options ask.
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

// Sets y to 3 in the section a of the file at path, through one of the classes; refusedY the
// same where the class refuses the file, giving the system's reason it told.
struct Way {
    // Serves as the failure printout and as the test name's suffix, so it must be unique and made
    // of letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // Gives whether the class reported success, and leaves what the commit told in options for the
    // test to check.
    std::function<bool(const std::string& path, vorlex::CommitOptions& options)> setY;
    std::function<std::string(const std::string& path, vorlex::CommitOptions& options)> refusedY;
};

// GoogleTest finds this by argument-dependent lookup and so prints a failing parameter by its name
// instead of as raw bytes.
void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

const Way ways[] = {
    {"Profile",
     [](const std::string& path, vorlex::CommitOptions& options) {
         vorlex::Profile p = vorlex::Profile::load(path);
         bool changed = p.edit().set("a", "y", "3").commit(options);
         // A dry run leaves the Profile as the file is.
         EXPECT_EQ(p.get("a", "y"), options.dryRun ? "2" : "3");
         return changed;
     },
     [](const std::string& path, vorlex::CommitOptions& options) {
         // Loading a read-only file has to succeed here; the refusal is expected only at the
         // commit.
         vorlex::Profile p = vorlex::Profile::load(path);
         // An own copy, taken before the commit, to compare with what the Profile holds after the
         // failure.
         std::string text(p.text());
         try {
             p.edit().set("a", "y", "3").commit(options);
             // ADD_FAILURE records the failure but doesn't leave the lambda, so a return must
             // follow; the empty string then fails the caller's comparison too.
             ADD_FAILURE() << "the commit went through";
             return std::string();
         } catch (const vorlex::ProfileError& error) {
             EXPECT_EQ(error.kind(), vorlex::ProfileError::Kind::io) << error.what();
             EXPECT_EQ(error.code(), std::errc::permission_denied) << error.what();
             EXPECT_EQ(p.text(), text) << "the Profile holds the file as it is";
             return error.code().message();
         }
     }},
    {"IniFile",
     [](const std::string& path, vorlex::CommitOptions& options) {
         IniFile profile;
         profile.setFileName(path.c_str(), nullptr);
         profile.setMatching(IniFile::Matching::exact);
         profile.setLineEnds(IniFile::LineEnds::asFile);
         // An EXPECT rather than an ASSERT, because a fatal assertion can't be used in a function
         // that returns a value.
         EXPECT_EQ(profile.open(0), 1);
         IniFile::Edits edits;
         edits.set("a", "y", "3");
         bool done = profile.apply(edits, options) == 1;
         profile.close();
         return done;
     },
     [](const std::string& path, vorlex::CommitOptions&) {
         IniFile profile;
         profile.setFileName(path.c_str(), nullptr);
         // This class refuses earlier than Profile does, at the open, so no edit is made and the
         // options are never consulted; hence the unnamed parameter.
         EXPECT_EQ(profile.open(0), 0) << "the open went through";
         return profile.lastError();
     }},
};

// The fixture has the same name as the options type, so the tests must write vorlex::CommitOptions
// in full to reach the latter.
class CommitOptions : public ::testing::TestWithParam<Way> {
protected:
    ScratchDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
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
    // Counts the directory's entries; p.ini alone gives 1.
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
    // The suffix goes after the whole name, extension included: p.ini with .old gives p.ini.old.
    EXPECT_EQ(readFile(dir / "p.ini.old"), before);
}

TEST_P(CommitOptions, AnEditThatChangesNothingIsToldSoAndKeepsNoBackup) {
    // The file already has y = 3, so the set leaves its text as it is.
    writeFile(path, after);
    vorlex::CommitOptions options;
    options.backupSuffix = "~";
    options.wantDiff = true;
    // Stale results are put in on purpose: the checks below pass only if the commit resets both
    // fields even when there is nothing to write.
    options.diff = "left from before";
    options.changed = true;
    GetParam().setY(path, options);
    EXPECT_FALSE(options.changed);
    EXPECT_EQ(options.diff, "");
    EXPECT_EQ(readFile(path), after);
    EXPECT_FALSE(std::filesystem::exists(dir / "p.ini~"));
}

// The options a refused rewrite is asked with, none of which lets it through.
struct RefusedCase {
    const char* what;
    std::string text; // the file's
    bool dryRun;
    const char* backupSuffix;
};

// The last case starts from after, where y is 3 already: even an edit that would change no byte
// must be refused.
const RefusedCase readOnlyCases[] = {
    {.what = "a change", .text = before, .dryRun = false, .backupSuffix = ""},
    {.what = "a dry run of a change", .text = before, .dryRun = true, .backupSuffix = ""},
    {.what = "a change keeping a backup", .text = before, .dryRun = false, .backupSuffix = "~"},
    {.what = "a set to the value the file holds",
     .text = after,
     .dryRun = false,
     .backupSuffix = ""},
};

// The user's read-only mark binds every writer, root too, though a rename over the file
// would pass it by: the file keeps every byte and its mode, and nothing is made beside it.
TEST_P(CommitOptions, AReadOnlyProfileIsRefusedWhateverTheOptionsAsk) {
    for (const RefusedCase& c : readOnlyCases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.text);
        testing_support::makeReadOnly(path);
        // Read back after the marking, so that the later check compares with the mode the system
        // really gave the file.
        const std::filesystem::perms readOnly = std::filesystem::status(path).permissions();
        vorlex::CommitOptions options;
        options.dryRun = c.dryRun;
        options.backupSuffix = c.backupSuffix;
        EXPECT_EQ(GetParam().refusedY(path, options), "Permission denied");
        EXPECT_EQ(readFile(path), c.text);
        EXPECT_EQ(std::filesystem::status(path).permissions(), readOnly);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "a temporary or a backup was left";
        // The next round's writeFile writes to the same path, so the owner's write permission has
        // to come back first; add leaves the other bits alone.
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

// Runs each TEST_P above once per entry of ways, so a new way needs only a row there.
INSTANTIATE_TEST_SUITE_P(BothClasses, CommitOptions, ::testing::ValuesIn(ways),
                         [](const ::testing::TestParamInfo<Way>& row) {
                             return std::string(row.param.name);
                         });

TEST(ProfileCommitOptions, ADryRunOfAFileToBeCreatedLeavesItMissing) {
    ScratchDir dir;
    std::string path = dir / "p.ini";
    vorlex::ProfileOptions load;
    // The path doesn't exist yet; with this set, the load is expected to give an empty Profile to
    // edit.
    load.missingIsEmpty = true;
    vorlex::Profile p = vorlex::Profile::load(path, load);
    vorlex::CommitOptions options;
    options.dryRun = true;
    options.wantDiff = true;
    options.diffLabel = "p.ini";
    EXPECT_TRUE(p.edit().set("a", "k", "1").commit(options));
    const std::string end(platform::nativeLineEnd);
    // The old side is 0,0 as there are no old lines; the new side is 1,2 for the section line and
    // the key line. With no file to take line ends from, the added lines carry the platform's own.
    EXPECT_EQ(options.diff, "--- p.ini\n+++ p.ini\n@@ -0,0 +1,2 @@\n+[a]" + end + "+k = 1" + end);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(p.text(), "");
}

TEST(ProfileCommitOptions, ADryRunOfAParsedProfileKeepsItsText) {
    // Parsed from text, with no path given, so the names in the diff's header can come only from
    // diffLabel.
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
