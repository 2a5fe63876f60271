// The diff of a rewrite: read in windows around the change, it is the diff of the whole texts;
// patch turns the old text into the new with it; and it is as short as diff -u's.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/run_program.h"
#include "profile_dir.h"
#include "unified_diff.h"

namespace {

using namespace vorlex::profile_detail;
using profile_test::ProfileDir;
using profile_test::readFile;
using profile_test::writeFile;

// The change told between two texts, as a rewrite tells it.
vorlex::CommitOptions told(const std::string& before, const std::string& after) {
    vorlex::CommitOptions options;
    options.wantDiff = true;
    options.diffLabel = "p.ini";
    TextSide old(before), fresh(after);
    EXPECT_TRUE(describeChange(old, fresh, options));
    return options;
}

// Texts of lines drawn from a few, so that many lines are alike and a comparison can go
// wrong, some with CRs, the last line now and then without its line feed.
class Texts {
public:
    explicit Texts(unsigned seed) : random_(seed) {}
    std::string text(std::size_t lines) {
        std::string out;
        for (std::size_t i = 0; i < lines; ++i)
            out += line();
        if (pick(4) == 0 && !out.empty())
            out.pop_back();
        return out;
    }
    // The text with a few lines replaced, removed or added at random places.
    std::string edited(const std::string& text) {
        std::vector<std::string> lines;
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = std::min(text.find('\n', pos), text.size() - 1) + 1;
            lines.push_back(text.substr(pos, end - pos));
            pos = end;
        }
        for (std::size_t n = 1 + pick(4); n > 0; --n) {
            std::size_t at = pick(lines.size() + 1);
            switch (pick(3)) {
            case 0:
                if (at < lines.size())
                    lines[at] = line();
                break;
            case 1:
                if (at < lines.size())
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line());
            }
        }
        std::string out;
        for (const std::string& l : lines)
            out += l;
        // A last line without its line feed may gain one, and the other way round.
        if (!out.empty() && pick(5) == 0) {
            if (out.back() == '\n')
                out.pop_back();
            else
                out += '\n';
        }
        return out;
    }

private:
    std::size_t pick(std::size_t bound) { return bound == 0 ? 0 : random_() % bound; }
    std::string line() {
        static const char* const lines[] = {"[s]\n",    "k = 1\n",   "k = 2\n", "\n",
                                            "; note\n", "x = y\r\n", "a\rb\n"};
        return lines[pick(sizeof lines / sizeof lines[0])];
    }
    std::mt19937 random_;
};

TEST(UnifiedDiff, ReadAroundTheChangeItIsTheDiffOfTheWholeTexts) {
    Texts texts(7);
    // Common lines longer than a block of the reads on either side, and none at all.
    std::string lead, trail;
    for (int i = 0; i < 9000; ++i) {
        lead += "lead" + std::to_string(i) + " = a line before the change\n";
        trail += "trail" + std::to_string(i) + " = a line after the change\n";
    }
    for (int round = 0; round < 300; ++round) {
        std::string middle = texts.text(1 + round % 12);
        std::string changed = texts.edited(middle);
        bool surrounded = round % 3 == 0;
        if (surrounded && (middle.back() != '\n' || changed.empty() || changed.back() != '\n'))
            continue;
        std::string before = surrounded ? lead + middle + trail : middle;
        std::string after = surrounded ? lead + changed + trail : changed;
        SCOPED_TRACE("round " + std::to_string(round));
        vorlex::CommitOptions options = told(before, after);
        EXPECT_EQ(options.changed, before != after);
        EXPECT_EQ(options.diff,
                  before == after ? "" : "--- p.ini\n+++ p.ini\n" + diffHunks(before, after, 0));
    }
}

TEST(UnifiedDiff, NothingChangedIsNoDiff) {
    vorlex::CommitOptions options = told("[s]\nk = 1\n", "[s]\nk = 1\n");
    EXPECT_FALSE(options.changed);
    EXPECT_EQ(options.diff, "");
    options = told("", "");
    EXPECT_FALSE(options.changed);
}

#if !defined(_WIN32)
// Runs a shell command line in the directory.
testing_support::Outcome shell(const ProfileDir& dir, const std::string& line) {
    return testing_support::runProgram("/bin/sh", {"sh", "-c", line}, dir.path().string(),
                                       testing_support::currentEnvironment());
}

// The number of lines a diff removes and adds.
std::size_t changedLines(const std::string& diff) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < diff.size(); pos = diff.find('\n', pos) + 1) {
        bool header = diff.compare(pos, 4, "--- ") == 0 || diff.compare(pos, 4, "+++ ") == 0;
        count += !header && (diff[pos] == '-' || diff[pos] == '+') ? 1 : 0;
    }
    return count;
}

TEST(UnifiedDiff, PatchTurnsTheOldTextIntoTheNewAndTheDiffIsAsShortAsDiffs) {
    Texts texts(11);
    ProfileDir dir;
    for (int round = 0; round < 60; ++round) {
        std::string before = texts.text(round % 20);
        std::string after = texts.edited(before);
        if (before == after)
            continue;
        SCOPED_TRACE("round " + std::to_string(round));
        vorlex::CommitOptions options = told(before, after);
        writeFile(dir / "p.ini", before);
        writeFile(dir / "new.ini", after);
        writeFile(dir / "change.diff", options.diff);
        testing_support::Outcome gnu =
            shell(dir, "diff -u --label p.ini --label p.ini p.ini new.ini");
        EXPECT_EQ(changedLines(options.diff), changedLines(gnu.out)) << options.diff << gnu.out;
        testing_support::Outcome patched = shell(dir, "patch -s p.ini < change.diff");
        EXPECT_EQ(patched.status, 0) << patched.out << patched.err << options.diff;
        EXPECT_EQ(readFile(dir / "p.ini"), after) << options.diff;
    }
}

// Two changes with a run of unchanged lines between them share a hunk exactly when diff -u
// joins them: when the run is no longer than the two hunks' context together.
TEST(UnifiedDiff, ChangesShareAHunkAsDiffJoinsThem) {
    ProfileDir dir;
    for (int apart = 0; apart <= 9; ++apart) {
        SCOPED_TRACE(std::to_string(apart) + " lines apart");
        std::string before, after;
        for (int i = 0; i < 30; ++i) {
            std::string line = "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
            before += line;
            after += i == 10 || i == 11 + apart ? "changed " + line : line;
        }
        writeFile(dir / "p.ini", before);
        writeFile(dir / "new.ini", after);
        testing_support::Outcome gnu =
            shell(dir, "diff -u --label p.ini --label p.ini p.ini new.ini");
        EXPECT_EQ(told(before, after).diff, gnu.out);
    }
}

TEST(UnifiedDiff, AChangeOfMoreLinesThanTheComparisonFollowsIsStillAppliedWhole) {
    std::string before, after;
    for (int i = 0; i < 3000; ++i) {
        before += "old" + std::to_string(i) + "\n";
        after += "new" + std::to_string(i) + "\n";
        if (i % 2 == 0) {
            before += "same\n";
            after += "same\n";
        }
    }
    vorlex::CommitOptions options = told(before, after);
    ProfileDir dir;
    writeFile(dir / "p.ini", before);
    writeFile(dir / "change.diff", options.diff);
    testing_support::Outcome patched = shell(dir, "patch -s p.ini < change.diff");
    EXPECT_EQ(patched.status, 0) << patched.err;
    EXPECT_EQ(readFile(dir / "p.ini"), after);
}
#endif

} // namespace
