// What the editing commands tell of a rewrite and keep of the old file: --dry-run, --diff,
// --verbose and --backup.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"
#include "platform/fs.h"

namespace {

using namespace command_test;

const std::string settings = "; the service\n"
                             "name = demo\n"
                             "[net]\n"
                             "host = example.org\n"
                             "port = 80\n"
                             "timeout = 30\n"
                             "retries = 3\n"
                             "[ui]\n"
                             "theme = dark\n"
                             "font = mono\n"
                             "size = 12\n"
                             "[log]\n"
                             "level = info\n"
                             "file = /var/log/demo\n";

// An edit of a profile: the command line without the option that asks for the diff, the
// profile after the edit and the diff that tells it.
struct Change {
    // Printed by SCOPED_TRACE, so that a failure inside a loop tells which edit it came from.
    const char* what;
    std::string before;
    // The command's name must come first, because with() puts the option right behind it.
    std::vector<std::string> args;
    // The whole profile byte for byte, line ends included. The dry run compares with before
    // instead, since there the edit must not reach the file.
    std::string after;
    // An empty diff marks an edit that changes nothing: the --diff test then expects an untouched
    // file, and the patch test skips the case.
    std::string diff;
};

const Change changes[] = {
    {.what = "a set changes one line, with three lines of context on either side",
     .before = settings,
     .args = {"set", "-s", "net", "p.ini", "port", "8080"},
     .after = "; the service\nname = demo\n[net]\nhost = example.org\nport = 8080\n"
              "timeout = 30\nretries = 3\n[ui]\ntheme = dark\nfont = mono\nsize = 12\n[log]\n"
              "level = info\nfile = /var/log/demo\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -2,7 +2,7 @@\n name = demo\n [net]\n host = example.org\n"
             "-port = 80\n+port = 8080\n timeout = 30\n retries = 3\n [ui]\n"},
    {.what = "a del of two keys far apart gives two hunks, numbered from the file's start",
     .before = settings,
     .args = {"del", "p.ini", "name", "file"},
     .after = "; the service\n[net]\nhost = example.org\nport = 80\ntimeout = 30\nretries = 3\n"
              "[ui]\ntheme = dark\nfont = mono\nsize = 12\n[log]\nlevel = info\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -1,5 +1,4 @@\n ; the service\n-name = demo\n [net]\n"
             " host = example.org\n port = 80\n@@ -11,4 +10,3 @@\n size = 12\n [log]\n"
             " level = info\n-file = /var/log/demo\n"},
    {.what = "del-section removes the header with every line of the section",
     .before = settings,
     .args = {"del-section", "p.ini", "ui"},
     .after = "; the service\nname = demo\n[net]\nhost = example.org\nport = 80\ntimeout = 30\n"
              "retries = 3\n[log]\nlevel = info\nfile = /var/log/demo\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -5,10 +5,6 @@\n port = 80\n timeout = 30\n retries = 3\n"
             "-[ui]\n-theme = dark\n-font = mono\n-size = 12\n [log]\n level = info\n"
             " file = /var/log/demo\n"},
    {.what = "merge changes a key and adds a section at the end",
     .before = settings,
     .args = {"merge", "p.ini", "source.ini"},
     .after = "; the service\nname = demo\n[net]\nhost = example.org\nport = 81\n"
              "timeout = 30\nretries = 3\n[ui]\ntheme = dark\nfont = mono\nsize = 12\n[log]\n"
              "level = info\nfile = /var/log/demo\n[new]\nk = v\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -2,7 +2,7 @@\n name = demo\n [net]\n host = example.org\n"
             "-port = 80\n+port = 81\n timeout = 30\n retries = 3\n [ui]\n@@ -12,3 +12,5 @@\n"
             " [log]\n level = info\n file = /var/log/demo\n+[new]\n+k = v\n"},
    {.what = "rename-section near the start has less context before it",
     .before = settings,
     .args = {"rename-section", "p.ini", "net", "network"},
     .after = "; the service\nname = demo\n[network]\nhost = example.org\nport = 80\n"
              "timeout = 30\nretries = 3\n[ui]\ntheme = dark\nfont = mono\nsize = 12\n[log]\n"
              "level = info\nfile = /var/log/demo\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -1,6 +1,6 @@\n ; the service\n name = demo\n-[net]\n"
             "+[network]\n host = example.org\n port = 80\n timeout = 30\n"},
    {.what = "rename changes the key of one line",
     .before = settings,
     .args = {"rename", "-s", "ui", "p.ini", "font", "typeface"},
     .after = "; the service\nname = demo\n[net]\nhost = example.org\nport = 80\n"
              "timeout = 30\nretries = 3\n[ui]\ntheme = dark\ntypeface = mono\nsize = 12\n[log]\n"
              "level = info\nfile = /var/log/demo\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -7,7 +7,7 @@\n retries = 3\n [ui]\n theme = dark\n"
             "-font = mono\n+typeface = mono\n size = 12\n [log]\n level = info\n"},
    {.what = "a last line without a line end is marked on both sides",
     .before = "[s]\na = 1",
     .args = {"set", "-s", "t", "p.ini", "k", "v"},
     .after = "[s]\na = 1\n[t]\nk = v",
     .diff = "--- p.ini\n+++ p.ini\n@@ -1,2 +1,4 @@\n [s]\n-a = 1\n\\ No newline at end of file\n"
             "+a = 1\n+[t]\n+k = v\n\\ No newline at end of file\n"},
    {.what = "the CRs of CR LF line ends stay in the lines",
     .before = "[s]\r\nk = 1\r\nz = 2\r\n",
     .args = {"set", "-s", "s", "p.ini", "k", "2"},
     .after = "[s]\r\nk = 2\r\nz = 2\r\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -1,3 +1,3 @@\n [s]\r\n-k = 1\r\n+k = 2\r\n z = 2\r\n"},
    {.what = "a lone CR stays in its line",
     .before = "[s]\nnote = a\rb\nk = 1\n",
     .args = {"set", "-s", "s", "p.ini", "k", "2"},
     .after = "[s]\nnote = a\rb\nk = 2\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -1,3 +1,3 @@\n [s]\n note = a\rb\n-k = 1\n+k = 2\n"},
    {.what = "a line too long for a lookup's piece, edited on the profile read whole",
     .before = "[s]\nlong = " + std::string(2000, 'x') + "\nk = 1\n",
     .args = {"set", "-s", "s", "p.ini", "k", "2"},
     .after = "[s]\nlong = " + std::string(2000, 'x') + "\nk = 2\n",
     .diff = "--- p.ini\n+++ p.ini\n@@ -1,3 +1,3 @@\n [s]\n long = " + std::string(2000, 'x') +
             "\n-k = 1\n+k = 2\n"},
    {.what = "an edit that changes nothing prints nothing",
     .before = settings,
     .args = {"set", "-s", "net", "p.ini", "port", "80"},
     .after = settings,
     .diff = ""},
};

// One key that p.ini already has with another value and one section that it lacks, so that a
// single merge both changes a line and appends lines.
const std::string mergeSource = "[net]\nport = 81\n[new]\nk = v\n";

// The command line with the option put before the operands, after the command's name.
std::vector<std::string> with(const std::vector<std::string>& args, const std::string& option) {
    // A copy, because the cases are shared and the next test needs their arguments without this
    // option.
    std::vector<std::string> out = args;
    // Needs at least the command's name in args. {"set", "-s", "net", ...} becomes {"set",
    // "--dry-run", "-s", "net", ...}.
    out.insert(out.begin() + 1, option);
    return out;
}

// What shows any write of a file: which file the name leads to, and its times.
struct Stamp {
    platform::FileIdentity identity;
    // All four parts must agree. Comparing content alone would miss a rewrite with the same bytes;
    // a file put in the old one's place shows in sameFile, a write in place shows in the times.
    bool operator==(const Stamp& other) const {
        return identity.sameFile(other.identity) && identity.modified == other.identity.modified &&
               identity.changed == other.identity.changed && identity.size == other.identity.size;
    }
};

// Writes the profile and sets its modification time back, so that any write moves it.
Stamp writeAged(const std::string& path, const std::string& content) {
    writeFile(path, content);
    // A write straight after this one could fall within the same tick of the file system's clock
    // and leave the time as it was. A day's distance rules that out.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                               std::chrono::hours(24));
    // Taken only after the time was set back, since setting it changes what the stamp records.
    Stamp stamp;
    EXPECT_FALSE(platform::identityOf(path.c_str(), stamp.identity));
    return stamp;
}

// Only reads, so its result can be compared with the stamp that writeAged returned before the
// command ran.
Stamp stampOf(const std::string& path) {
    Stamp stamp;
    EXPECT_FALSE(platform::identityOf(path.c_str(), stamp.identity));
    return stamp;
}

TEST_F(IniFileCommand, ADryRunPrintsTheDiffAndLeavesTheFileUntouched) {
    // The merge case reads this file. It is an input only, so writing it once before the loop is
    // enough.
    writeFile(dir / "source.ini", mergeSource);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own profile, whatever the case before left in p.ini.
        Stamp before = writeAged(path, c.before);
        Outcome o = run(with(c.args, "--dry-run"));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, asOutput(c.diff));
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(readFile(path), c.before);
        // The content check above would pass if the command wrote the same bytes back; the stamp
        // would not.
        EXPECT_TRUE(stampOf(path) == before) << "the dry run wrote the file";
    }
}

TEST_F(IniFileCommand, DiffMakesTheEditAndPrintsTheSameDiff) {
    writeFile(dir / "source.ini", mergeSource);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Stamp before = writeAged(path, c.before);
        Outcome o = run(with(c.args, "--diff"));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, asOutput(c.diff));
        EXPECT_EQ(o.err, "");
        // This, with the diff above, ties what is printed to what is written: both come from the
        // same run.
        EXPECT_EQ(readFile(path), c.after);
        // An edit that changes nothing leaves the file as it was, not rewritten.
        EXPECT_EQ(stampOf(path) == before, c.diff.empty());
    }
}

#if !defined(_WIN32)
// The diff is one that patch applies to the old file, giving the new one byte for byte, and
// the one diff -u prints.
TEST_F(IniFileCommand, PatchTurnsTheOldFileIntoTheNewWithTheDiffAsDiffPrintsIt) {
    writeFile(dir / "source.ini", mergeSource);
    for (const Change& c : changes) {
        // With no hunk there is nothing for patch to apply.
        if (c.diff.empty())
            continue;
        SCOPED_TRACE(c.what);
        writeFile(path, c.before);
        // A second copy of the old profile, because the run below rewrites p.ini itself.
        writeFile(dir / "old.ini", c.before);
        Outcome o = run(with(c.args, "--diff"));
        // An ASSERT, as the steps below feed this run's output to patch and would only add
        // misleading failures.
        ASSERT_EQ(o.status, 0) << o.err;
        writeFile(dir / "change.diff", o.out);
        // old.ini is named on the command line because the diff's headers name p.ini, which
        // already holds the edit.
        Outcome patched = shell("patch -s old.ini < change.diff");
        EXPECT_EQ(patched.status, 0) << patched.out << patched.err;
        EXPECT_EQ(readFile(dir / "old.ini"), c.after);
        // patch has just turned old.ini into the new profile, so the old one is put back for diff
        // to compare.
        writeFile(dir / "old.ini", c.before);
        // The labels replace the file names and times that diff would print in its headers, giving
        // "--- p.ini" and "+++ p.ini". Its status goes unchecked, since diff ends with 1 when the
        // files differ.
        Outcome gnu = shell("diff -u --label p.ini --label p.ini old.ini p.ini");
        EXPECT_EQ(gnu.out, o.out);
    }
}
#endif

// Status 1 stands for a key that is not there, 2 for a refused edit: a name already taken, a value
// with a leading blank, a missing file to delete from. Deleting an absent section is no failure. A
// set on a missing file is shown as a creation: "-0,0" is the empty old side, "+1,2" the two new
// lines.
TEST_F(IniFileCommand, ADryRunEndsWithTheStatusOfTheEditAndWritesNothing) {
    check(
        settings,
        {
            {{"rename", "--dry-run", "-s", "ui", "p.ini", "absent", "x"}, 1, "", "="},
            {{"set", "--dry-run", "--existing", "-s", "net", "p.ini", "absent", "v"}, 1, "", "="},
            {{"rename-section", "--dry-run", "p.ini", "ui", "net"}, 2, "", "="},
            {{"set", "--dry-run", "-s", "net", "p.ini", "port", " 8"}, 2, "", "="},
            {{"del", "--dry-run", "missing.ini", "k"}, 2, "", "="},
            {{"del-section", "--dry-run", "p.ini", "absent"}, 0, "", "="},
            {{"set", "--dry-run", "-s", "s", "created.ini", "k", "v"},
             0,
             asOutput(native("--- created.ini\n+++ created.ini\n@@ -0,0 +1,2 @@\n+[s]\n+k = v\n")),
             "="},
        });
    // The set would have created this file without --dry-run, so its absence shows that the diff
    // was all the run produced.
    EXPECT_FALSE(exists(dir / "created.ini"));
    EXPECT_FALSE(exists(dir / "missing.ini"));
}

TEST_F(IniFileCommand, ADryRunLeavesAnEmptyProfileInPlace) {
    writeFile(path, "");
    Outcome o = run({"del", "--dry-run", "p.ini", "k"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    // The profile is empty before and after the edit, so there is no diff to print, and the empty
    // result must not cost the file its place.
    EXPECT_TRUE(exists(path));
}

TEST_F(IniFileCommand, VerboseSaysOnStandardErrorWhetherTheFileChanged) {
    struct Told {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // An edit with nothing to do says "unchanged" with or without --dry-run, and so does a rename
    // that ends with 1. A refused edit gives its reason instead of any of the three wordings.
    const Told told[] = {
        {{"set", "--verbose", "-s", "net", "p.ini", "port", "81"}, 0, "inifile: p.ini changed\n"},
        {{"set", "--verbose", "-s", "net", "p.ini", "port", "80"}, 0, "inifile: p.ini unchanged\n"},
        {{"set", "--verbose", "--dry-run", "-s", "net", "p.ini", "port", "81"},
         0,
         "inifile: p.ini would change\n"},
        {{"del", "--verbose", "--dry-run", "p.ini", "absent"}, 0, "inifile: p.ini unchanged\n"},
        {{"rename", "--verbose", "-s", "net", "p.ini", "absent", "x"},
         1,
         "inifile: p.ini unchanged\n"},
        {{"rename-section", "--verbose", "p.ini", "net", "ui"},
         2,
         "inifile: cannot write p.ini: section 'net' as 'ui', a name another section bears\n"},
    };
    for (const Told& t : told) {
        SCOPED_TRACE(joined(t.args));
        // The first row sets port to 81, so without a fresh profile the second row's 80 would
        // count as a change.
        writeFile(path, settings);
        Outcome o = run(t.args);
        EXPECT_EQ(o.status, t.status);
        EXPECT_EQ(o.err, t.err);
    }
}

TEST_F(IniFileCommand, AFilterTellsItsDryRunAndRefusesWhatItHasNoPlaceFor) {
    const std::string input = "[s]\nk = 1\n";
    // The operand "-" makes the command read the profile from standard input. The diff's headers
    // then bear "-" as the name, while the message spells out "standard input".
    Outcome dry = runWithInput({"set", "--dry-run", "--verbose", "-s", "s", "-", "k", "2"}, input);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, asOutput("--- -\n+++ -\n@@ -1,2 +1,2 @@\n [s]\n-k = 1\n+k = 2\n"));
    EXPECT_EQ(dry.err, "inifile: standard input would change\n");
    for (const char* option : {"--diff", "--backup"}) {
        SCOPED_TRACE(option);
        Outcome refused = runWithInput({"set", option, "-s", "s", "-", "k", "2"}, input);
        EXPECT_EQ(refused.status, 2);
        // A refusal must leave standard output empty, so that no half-made profile goes down a
        // pipe.
        EXPECT_EQ(refused.out, "");
        // Only the option's name is looked for, which leaves the wording of the message free.
        EXPECT_NE(refused.err.find(option), std::string::npos) << refused.err;
    }
}

TEST_F(IniFileCommand, BackupKeepsTheOldFileBesideTheNewOne) {
    struct Kept {
        std::vector<std::string> args;
        std::string backup; // the file that must hold the old profile
    };
    // The text after "--backup=" is appended to the file's name as it stands, so "-old" gives
    // p.ini-old; without a text the suffix is "~".
    const Kept kept[] = {
        {{"set", "--backup", "-s", "net", "p.ini", "port", "81"}, "p.ini~"},
        {{"del-section", "--backup=.orig", "p.ini", "ui"}, "p.ini.orig"},
        {{"rename", "--backup", "-s", "ui", "p.ini", "font", "typeface"}, "p.ini~"},
        {{"merge", "--backup=-old", "p.ini", "source.ini"}, "p.ini-old"},
    };
    writeFile(dir / "source.ini", mergeSource);
    for (const Kept& k : kept) {
        SCOPED_TRACE(joined(k.args));
        writeFile(path, settings);
        // A backup there already is replaced.
        writeFile(dir / k.backup, "stale\n");
#if !defined(_WIN32)
        // Set explicitly, so that the comparison of permissions below does not rest on whatever
        // mode a newly written file gets.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read);
#endif
        Outcome o = run(k.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(readFile(dir / k.backup), settings);
        // Guards against a run that makes the backup but leaves the edit out.
        EXPECT_NE(readFile(path), settings);
#if !defined(_WIN32)
        // Compares the two files with each other, so it shows that they agree, not that either
        // kept the mode set above.
        EXPECT_EQ(std::filesystem::status(dir / k.backup).permissions(),
                  std::filesystem::status(path).permissions());
#endif
        // Two rows share p.ini~, so each cleans up after itself.
        std::filesystem::remove(dir / k.backup);
    }
}

TEST_F(IniFileCommand, BackupKeepsNothingWhenNothingIsReplaced) {
    // One row for each way to replace nothing: a value already set, a dry run and a key that is
    // not there.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set", "--backup", "-s", "net", "p.ini", "port", "80"},
             {"set", "--backup", "--dry-run", "-s", "net", "p.ini", "port", "81"},
             {"del", "--backup", "p.ini", "absent"},
         }) {
        SCOPED_TRACE(joined(args));
        writeFile(path, settings);
        Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(readFile(path), settings);
        EXPECT_FALSE(exists(dir / "p.ini~"));
    }
    // An empty suffix would give the backup the name of the profile itself, so it is refused as a
    // usage error.
    Outcome refused = run({"set", "--backup=", "p.ini", "k", "v"});
    EXPECT_EQ(refused.status, 2);
    // Still the profile written in the loop's last turn, which the refused command must not have
    // touched.
    EXPECT_EQ(readFile(path), settings);
}

} // namespace
