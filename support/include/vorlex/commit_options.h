// CommitOptions: how a rewrite of a profile file ends (IniFile::apply and vorlex::Edit's
// commit take one), and what it tells its caller of the change.
//
// Every choice is made under the writers' lock, with the old and the new content at hand: what
// the caller is told is what the rewrite found and did, not what an earlier look at the file
// showed.
#pragma once

#include <string>

namespace vorlex {

struct CommitOptions {
    // What the caller asks.

    // Makes the new content in full (the temporary written, every check made) and then
    // abandons it instead of putting it in place: the file stays as it was, byte for byte,
    // its times too, and a missing file stays missing. changed and diff tell what the
    // rewrite would have done.
    bool dryRun = false;
    // When not empty, and the file exists and changes: before the new file replaces it, the
    // old one is kept beside it as the file's name followed by this suffix ("FILE~" for "~"),
    // replacing any file of that name, made durable before the new file takes the old one's
    // place (see platform::Replacement::commit). A failure to keep it fails the rewrite, with
    // the file as it was.
    std::string backupSuffix;
    // Asks for diff; the name both of its header lines give the file.
    bool wantDiff = false;
    std::string diffLabel;

    // What the rewrite tells, set by every call that takes the options (also one that fails).

    // Whether the rewrite changed the file (for a dry run: would). A rewrite that finds its
    // edits change nothing leaves the file as it is; a diff or a dry run also compares the
    // new content with the old byte for byte, and one that differs in no byte is no change.
    bool changed = false;
    // With wantDiff, the change as a unified diff of the old and the new bytes, as
    // `diff -u` prints it, without times on the header lines: "--- LABEL", "+++ LABEL", then
    // hunks with three lines of context, lines compared as bytes (a CR is part of its line),
    // and "\ No newline at end of file" after a last line without one. Empty when nothing
    // changed. Applying it with patch to the old file gives the new one exactly. An edit
    // confined to a part of the file costs memory for that part (with its context) alone.
    std::string diff;
};

} // namespace vorlex
