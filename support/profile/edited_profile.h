// EditedProfile: a profile's text with a batch of edits made in memory, the engine of
// IniFile::apply for every batch that is not one edit made while copying.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inifile_internal.h"

namespace vorlex::profile_detail {

// The profile as a batch of edits changes it: its text as read in blocks (a header with the
// lines up to the next header; the first block, without header, holds the lines above every
// header), each edit replacing, dropping or adding lines of a block, and the text that
// results. The lines an edit adds to a block go at its end; a new section is a new block at
// the end of the file. Only a block an edit looks into is split into its lines (pieces, as
// the reader gives them); the others go out as the text they were read as. Only what the
// edits look up is indexed: a block's keys once an edit looks for a key in it, the whole
// file's once an edit looks without a section, and the sections once edits have asked for
// several.
class EditedProfile {
public:
    // Takes the text as the reader delivers it, a byte order mark that begins it included,
    // and finds its headers exactly as the reader's scans do.
    EditedProfile(bool exactMatching, std::unique_ptr<char[]> text, std::size_t size);

    // The text of the file as read, kept to tell whether the edits changed it.
    std::string_view readText() const { return std::string_view(read.get(), readSize); }

    void apply(const IniFile::Edits::Edit& edit);

    // The receiver of render: the next run of the text after the edits.
    using Sink = std::function<void(const char* data, std::size_t size)>;
    // Hands the text after the edits to sink(data, size) in order: with every line end CR LF
    // (and a line end after each line added, as writeString gives it), or each kept line with
    // its own and each added one with the convention's, the text ending with a line end
    // exactly when the file did. Lines that go out as they were read, one after another in
    // the text read, go in one piece of that text; the byte order mark and the line end of
    // each line as read are handed on from the text read too, so that sink can tell every
    // byte of the file that goes out as it was.
    void render(bool allCrLf, LineEnd convention, const Sink& sink) const;

    // The line end of the file's first line that has one.
    LineEnd firstLineEnd() const;

private:
    class Rendering; // the state of one render, in edited_render.cpp

    struct Line {
        const char* text; // without its line end, in the text read or in written
        std::uint32_t length;
        std::uint32_t block;
        LineEnd end;
        bool removed;
        bool added; // written by an edit: it begins a line of its own
    };
    static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The lines (or blocks) of one name in file order: the first in place, any more beside it,
    // so that a name met once needs no list of its own.
    class Named {
    public:
        void push_back(std::uint32_t l) {
            if (first == none)
                first = l;
            else
                more.push_back(l);
        }
        // Puts l in its place in the order that before tells.
        template <class Before> void insert(std::uint32_t l, Before&& before) {
            if (first == none) {
                first = l;
            } else if (before(l, first)) {
                more.insert(more.begin(), first);
                first = l;
            } else {
                more.insert(std::upper_bound(more.begin(), more.end(), l, before), l);
            }
        }
        // The first for which wanted holds, or npos.
        template <class Wanted> std::size_t firstWhere(Wanted&& wanted) const {
            if (first != none && wanted(first))
                return first;
            for (std::uint32_t l : more)
                if (wanted(l))
                    return l;
            return npos;
        }

    private:
        std::uint32_t first = none;
        std::vector<std::uint32_t> more;
    };
    // Lines (or blocks) by a name (a key, a section), told apart as the exact rule tells them.
    using Index = std::unordered_map<std::string_view, Named, NameHash, NameEqual>;
    struct Block {
        Block(std::uint32_t headerLine, std::size_t textFrom, std::size_t bodyAt)
            : header(headerLine), from(textFrom), body(bodyAt), to(textFrom) {}
        std::uint32_t header; // its header line, none for the first block
        // Its text as read, from from up to to, and where the piece after its header begins;
        // all of them 0 for a block an edit added.
        std::size_t from;
        std::size_t body;
        std::size_t to;
        bool split = false; // its lines after the header are lines, from first up to end
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        bool removed = false;
        std::vector<std::uint32_t> added; // the lines edits added to it, in order
        std::unique_ptr<Index> keys;      // its key lines, with exact matching, once asked
    };

    // The line or piece of the text read that begins at pos, as the reader cuts it.
    Piece pieceAt(std::size_t pos) const {
        return *profile_detail::pieceAt(read.get() + pos, readSize - pos, true);
    }

    // Where the text of the piece at pos begins: past the byte order mark on the first.
    std::size_t textAt(std::size_t pos) const { return pos == 0 && mark ? markLength : pos; }

    // Finds every header of the text read, as a scan does: only a piece holding "[" can be
    // one, and only when nothing but white space stands before its first "[".
    void findHeaders();

    // Splits the block's text after its header into its lines and pieces, once.
    void split(std::size_t b);

    std::string_view textOf(const Line& line) const;
    std::string_view textOf(std::size_t index) const { return textOf(lines[index]); }

    // Whether line a comes before line b in the result: the lines a block added follow its
    // lines as read, all of them after every line as read.
    bool before(std::uint32_t a, std::uint32_t b) const;

    // The exact key of a key line, or none.
    std::optional<std::string_view> keyOf(std::uint32_t index) const;

    bool isKeyLine(std::uint32_t index, std::string_view key) const;

    // The exact name of a block's header, or none.
    std::optional<std::string_view> nameOf(const Block& block) const;

    bool headerIs(const Block& block, std::string_view section) const;

    // Opens a block of no text read under the header line an edit added, at the end.
    void newBlock(std::uint32_t header);

    // The first block of the section that is left (the empty name: the lines above every
    // header), or npos. The last answer is kept, for the edits of one section one after
    // another; with exact matching, after a few sections the sections are indexed by name.
    std::size_t findBlock(std::string_view section);

    // Lists the key lines of lines in index, in order.
    template <class Lines> void indexKeys(Index& index, const Lines& which) const {
        for (std::uint32_t l : which)
            if (auto key = keyOf(l))
                index[*key].push_back(l);
    }

    // The indexes from up to to, for indexKeys.
    struct Range {
        std::uint32_t from, to;
        struct Iterator {
            std::uint32_t at;
            std::uint32_t operator*() const { return at; }
            Iterator& operator++() {
                ++at;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return at != other.at; }
        };
        Iterator begin() const { return {from}; }
        Iterator end() const { return {to}; }
    };

    std::size_t firstLeft(const Named& candidates) const;

    // The first key line of the key left in the block, or npos.
    std::size_t findKey(std::size_t b, std::string_view key);

    // The first key line of the key left in the block, by a look at each of its lines, or npos.
    std::size_t firstKeyLine(const Block& block, std::string_view key) const;

    // The first key line of the key left in the whole file, or npos.
    std::size_t findKeyAnywhere(std::string_view key);

    // Keeps the text an edit writes, the parts one after another, where it stays for the
    // profile's life.
    std::string_view keep(std::initializer_list<std::string_view> parts);

    std::string_view keyLine(std::string_view key, std::string_view value);

    void addKeyLine(std::size_t b, std::string_view text);

    void replace(std::size_t l, std::string_view text);

    void set(const char* section, std::string_view key, std::string_view value);

    void remove(const char* section, std::string_view key);

    void removeSection(std::string_view section);

    // How many sections are looked up one header after another before they are indexed.
    static constexpr std::size_t sectionsScanned = 4;
    static constexpr std::size_t writtenChunk = 64 * 1024;

    bool exact;
    bool mark = false;            // the text began with a byte order mark
    std::unique_ptr<char[]> read; // the file's text as read
    std::size_t readSize;
    // The text of the lines the edits wrote, in chunks that never move.
    std::vector<std::unique_ptr<char[]>> written;
    char* writtenAt = nullptr;
    std::size_t writtenRoom = 0;
    std::vector<Line> lines;
    std::vector<Block> blocks;
    Index sections; // with exact matching, once indexed: the blocks of each section
    bool sectionsIndexed = false;
    std::size_t blockSearches = 0;
    std::string lastName; // the section findBlock was last asked for, and its answer
    std::optional<std::size_t> lastFound;
    Index wholeFile;
    bool wholeIndexed = false;
    bool allSplit = false;
};

} // namespace vorlex::profile_detail
