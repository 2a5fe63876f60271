// StreamedEdit: a batch of edits made while the file's bytes stream through, lines read whole
// whatever their length, with memory that does not grow with the file: the engine of an
// Edit's commit and of IniFile::apply for an object set to whole lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inifile_internal.h"

namespace vorlex::profile_detail {

// What one run of a StreamedEdit ended with.
struct StreamedOutcome {
    bool changed = false;    // the bytes handed on differ from the file's
    bool readFailed = false; // the source failed: what was handed on is no whole result
    // The first edit whose condition the file did not meet (a setExisting or removal-free set
    // finding no line, a rename finding nothing to rename): what was handed on is to be
    // dropped, the file left as it is.
    std::optional<std::size_t> unmet;
    // Why the edits cannot be made on this file as it is (a rename onto a name another section
    // or key bears there, a key renamed into a line that reads back otherwise): what was
    // handed on is to be dropped.
    std::string refusal;
};

// The file's bytes in, the edited bytes out, in one pass. The lines are the file's lines as
// vorlex::Profile reads them (lone CRs dropped, the text ending at the first Ctrl-Z, a line of
// any length one line), and the edits mean what they mean for IniFile::apply on such lines:
// each sees the profile as the edits before it left it. Every byte outside the lines edited
// goes out as it came: lone CRs (those that end the data stay at its end, after the lines the
// edits add), the byte order mark, every line's own line end, and the Ctrl-Z with all after
// it, which follows them. A line replaced keeps its line
// end (CR LF or LF: a lone CR before it is in the line and goes with it); a rename changes
// the name's bytes alone. Each line added gets the file's first line end (nativeEnd when the
// file has none), and the data ends with a line end exactly when its text did.
//
// Memory holds the edits, the lines they add, and one block of the file; a line longer than
// the block is held whole only while an edit may want it (its header, or a key line in the
// scope of an edit, whose name the block's part of it does not tell), and else copied through.
class StreamedEdit {
public:
    // Gives up to size bytes of the file into data: how many, 0 at its end, negative on failure.
    using Source = std::function<std::ptrdiff_t(char* data, std::size_t size)>;
    // Takes the next run of the result.
    using Sink = std::function<void(const char* data, std::size_t size)>;

    // The edits are not copied: they must outlive the object. A batch holding a rename holds
    // that edit alone (IniFile::apply refuses any other; an Edit's commit gives each rename a
    // pass of its own).
    StreamedEdit(const std::vector<IniFile::Edits::Edit>& edits, bool exactMatching,
                 std::string_view nativeEnd);
    StreamedEdit(const StreamedEdit&) = delete;
    StreamedEdit& operator=(const StreamedEdit&) = delete;
    ~StreamedEdit();

    // One pass over the file from its start; a batch where a set without a section follows a
    // removal of a section reads the file's headers first, then asks rewind to start the
    // file again (false: it cannot, which fails the run as a failed read does). Everything
    // handed on before the first byte that differs from the file's is the file's own bytes,
    // from its start, in order; changing, when given, is called once, just before that byte
    // (and never when the result is the file as it was), so that a caller may hold back the
    // bytes before it.
    StreamedOutcome run(const Source& read, const Sink& write, const std::function<bool()>& rewind,
                        const std::function<void()>& changing = {});

private:
    class Pass; // the state of one run, in streamed_edit.cpp

    const std::vector<IniFile::Edits::Edit>& edits_;
    bool exact_;
    std::string nativeEnd_;
};

} // namespace vorlex::profile_detail
