// IniFile's batch of edits made in memory: the profile read whole, the edits made on an
// EditedProfile and the result written from its first difference from the file on.
#include <algorithm>
#include <cstring>

#include "edited_profile.h"
#include "inifile_internal.h"
#include "platform/text.h"

using namespace vorlex::profile_detail;

// Reads the whole profile (under the writers' lock), makes the edits in memory and writes the
// result into the temporary; false, with nothing written, when the result is the profile as it
// stands.
// Whether a line of the text is longer than a piece, by the one rule of pieces.
static bool holdsCutLine(const char* text, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        std::optional<Piece> piece = pieceAt(text + at, size - at, true);
        if (piece->cut)
            return true;
        at += piece->length;
        if (piece->length == 0)
            break;
    }
    return false;
}

bool IniFile::Impl::copyEdited(const Edits& edits) {
    std::unique_ptr<char[]> text;
    std::size_t textSize = 0;
    Dropped dropped;
    if (!readWhole(text, textSize, keepLineEnds ? &dropped : nullptr))
        return true;
    // The text read whole is looked over for a line cut into pieces only where the caller
    // asked to be told of one; the copy is then abandoned before it is begun.
    if (abandonLongLines && holdsCutLine(text.get(), textSize)) {
        ++longLinesRead;
        return false;
    }
    EditedProfile profile(exact, std::move(text), textSize);
    for (const Edits::Edit& edit : edits.all())
        profile.apply(edit);
    LineEnd convention = LineEnd::crlf;
    if (keepLineEnds) {
        convention = profile.firstLineEnd();
        if (convention == LineEnd::none)
            convention =
                std::strcmp(platform::nativeLineEnd, "\n") == 0 ? LineEnd::lf : LineEnd::crlf;
    }
    // The result is compared with the text as read while it is made, and written only from its
    // first difference on (with the equal part before it), so that an edit that changes
    // nothing writes nothing. Text handed on from the very place of the text read that it
    // would be compared with is equal without a look.
    std::string_view read = profile.readText();
    // Text handed on from the text read goes out with the lone CRs it held: each with the
    // byte it stood before, one after the last byte with that byte.
    const std::vector<std::size_t>& loneCrs = dropped.loneCrs;
    auto out = [&](const char* data, std::size_t size) {
        if (loneCrs.empty() || data < read.data() || data >= read.data() + read.size()) {
            put(data, size);
            return;
        }
        auto from = static_cast<std::size_t>(data - read.data());
        std::size_t to = from + size;
        std::size_t at = from;
        for (auto cr = std::lower_bound(loneCrs.begin(), loneCrs.end(), from);
             cr != loneCrs.end() && (*cr < to || (*cr == to && to == read.size())); ++cr) {
            put(read.data() + at, *cr - at);
            put("\r", 1);
            at = *cr;
        }
        put(read.data() + at, to - at);
    };
    std::size_t same = 0; // how much of the result equals the text read so far
    bool differs = false;
    profile.render(!keepLineEnds, convention, [&](const char* data, std::size_t size) {
        if (!differs) {
            if (same + size <= read.size() &&
                (data == read.data() + same || std::memcmp(read.data() + same, data, size) == 0)) {
                same += size;
                return;
            }
            differs = true;
            if (read.empty()) // lone CRs, and nothing else the reader kept, begin the file
                for (std::size_t i = 0; i < loneCrs.size(); ++i)
                    put("\r", 1);
            out(read.data(), same);
        }
        out(data, size);
    });
    // Kept line ends: text that reads as it did is the file as it is, every byte kept.
    if (!differs && same == read.size() &&
        (keepLineEnds || file.size() == static_cast<std::int64_t>(same)))
        return false;
    if (!differs)
        out(read.data(), same);
    put(read.data() + dropped.tailAt, dropped.tailSize);
    return true;
}
