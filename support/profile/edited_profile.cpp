// EditedProfile: the text read cut into blocks at its headers, the lookups of the edits' sections
// and keys (by scan or, with exact matching, by index), and the edits themselves.
#include <cstring>

#include "edited_profile.h"

namespace vorlex::profile_detail {

// Takes the text as the reader delivers it, a byte order mark that begins it included,
// and finds its headers exactly as the reader's scans do.
EditedProfile::EditedProfile(bool exactMatching, std::unique_ptr<char[]> text, std::size_t size)
    : exact(exactMatching), read(std::move(text)), readSize(size) {
    findHeaders();
}

void EditedProfile::apply(const IniFile::Edits::Edit& edit) {
    const char* section = edit.section ? edit.section->c_str() : nullptr;
    switch (edit.kind) {
    case IniFile::Edits::Kind::set:
        set(section, edit.key, edit.value);
        break;
    case IniFile::Edits::Kind::remove:
        remove(section, edit.key);
        break;
    case IniFile::Edits::Kind::removeSection:
        removeSection(*edit.section);
        break;
    case IniFile::Edits::Kind::setExisting:
    case IniFile::Edits::Kind::removeAll:
    case IniFile::Edits::Kind::renameSection:
    case IniFile::Edits::Kind::renameKey:
        break; // made only on whole lines (StreamedEdit); apply refuses them here
    }
}

// The line end of the file's first line that has one.
LineEnd EditedProfile::firstLineEnd() const {
    const char* data = read.get();
    const void* found = std::memchr(data, '\n', readSize);
    if (found == nullptr)
        return LineEnd::none;
    const char* lineFeed = static_cast<const char*>(found);
    return lineFeed > data && lineFeed[-1] == '\r' ? LineEnd::crlf : LineEnd::lf;
}

// Finds every header of the text read, as a scan does: only a piece holding "[" can be
// one, and only when nothing but white space stands before its first "[".
void EditedProfile::findHeaders() {
    const char* data = read.get();
    mark = readSize >= markLength && std::memcmp(data, byteOrderMark.data(), markLength) == 0;
    blocks.emplace_back(none, textAt(0), 0);
    std::size_t pos = 0; // where a piece begins
    while (pos < readSize) {
        const void* found = std::memchr(data + pos, '[', readSize - pos);
        if (found == nullptr)
            break;
        auto bracket = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        std::size_t lineStart = bracket;
        while (lineStart > pos && data[lineStart - 1] != '\n')
            --lineStart;
        std::size_t piece = lineStart + pieceStartAt(bracket - lineStart);
        std::size_t at = textAt(piece);
        while (at < bracket && isSpace(data[at]))
            ++at;
        Piece header = pieceAt(piece);
        if (at == bracket) {
            std::size_t from = textAt(piece);
            blocks.back().to = from;
            auto index = static_cast<std::uint32_t>(lines.size());
            lines.push_back(
                Line{data + from, static_cast<std::uint32_t>(header.textLength() - (from - piece)),
                     static_cast<std::uint32_t>(blocks.size()), header.end, false, false});
            blocks.emplace_back(index, from, piece + header.length);
        }
        pos = piece + header.length;
    }
    blocks.back().to = readSize;
}

// Splits the block's text after its header into its lines and pieces, once.
void EditedProfile::split(std::size_t b) {
    Block& block = blocks[b];
    if (block.split)
        return;
    block.split = true;
    block.first = static_cast<std::uint32_t>(lines.size());
    const char* data = read.get();
    // (The mark is not the block's when the first header is the piece it begins.)
    for (std::size_t pos = block.body; textAt(pos) < block.to;) {
        Piece piece = pieceAt(pos);
        std::size_t from = textAt(pos);
        std::size_t length = piece.textLength() - (from - pos);
        pos += piece.length;
        if (length == 0 && piece.end == LineEnd::none)
            continue; // the mark alone
        // A line whose text fills a whole piece has its line end in the next one, and is still
        // one line: the line end goes (or stays) with it.
        LineEnd end = piece.end;
        if (end == LineEnd::none && !piece.cut && textAt(pos) < block.to) {
            Piece after = pieceAt(pos);
            if (after.textLength() == 0 && after.end != LineEnd::none) {
                end = after.end;
                pos += after.length;
            }
        }
        lines.push_back(Line{data + from, static_cast<std::uint32_t>(length),
                             static_cast<std::uint32_t>(b), end, false, false});
    }
    block.end = static_cast<std::uint32_t>(lines.size());
}

std::string_view EditedProfile::textOf(const Line& line) const {
    return std::string_view(line.text, line.length);
}

// Whether line a comes before line b in the result: the lines a block added follow its
// lines as read, all of them after every line as read.
bool EditedProfile::before(std::uint32_t a, std::uint32_t b) const {
    std::uint32_t x = lines[a].block;
    std::uint32_t y = lines[b].block;
    return x != y ? x < y : a < b;
}

// The exact key of a key line, or none.
std::optional<std::string_view> EditedProfile::keyOf(std::uint32_t index) const {
    auto key = exactKey(significant(textOf(index), false));
    if (!key || key->empty())
        return std::nullopt;
    return key;
}

bool EditedProfile::isKeyLine(std::uint32_t index, std::string_view key) const {
    std::string_view text = significant(textOf(index), false);
    return !isComment(text) && keyTextIs(text, key, !exact);
}

// The exact name of a block's header, or none.
std::optional<std::string_view> EditedProfile::nameOf(const Block& block) const {
    return exactSection(significant(textOf(block.header), false));
}

bool EditedProfile::headerIs(const Block& block, std::string_view section) const {
    if (block.removed || block.header == none)
        return false;
    return profile_detail::headerIs(significant(textOf(block.header), false), section, !exact);
}

// Opens a block of no text read under the header line an edit added, at the end.
void EditedProfile::newBlock(std::uint32_t header) {
    blocks.emplace_back(header, 0, 0);
    blocks.back().split = true;
    lastFound.reset();
    if (sectionsIndexed)
        if (auto name = nameOf(blocks.back()))
            sections[*name].push_back(static_cast<std::uint32_t>(blocks.size() - 1));
}

// The first block of the section that is left (the empty name: the lines above every
// header), or npos. The last answer is kept, for the edits of one section one after
// another; with exact matching, after a few sections the sections are indexed by name.
std::size_t EditedProfile::findBlock(std::string_view section) {
    if (section.empty())
        return 0;
    if (lastFound && (lastName == section || sameNoCase(lastName, section)))
        return *lastFound;
    std::size_t found = npos;
    if (exact && !sectionsIndexed && ++blockSearches > sectionsScanned) {
        for (std::size_t b = 1; b < blocks.size(); ++b)
            if (auto name = nameOf(blocks[b]))
                sections[*name].push_back(static_cast<std::uint32_t>(b));
        sectionsIndexed = true;
    }
    if (sectionsIndexed) {
        auto named = sections.find(section);
        if (named != sections.end())
            found = named->second.firstWhere([&](std::uint32_t b) { return !blocks[b].removed; });
    } else {
        for (std::size_t b = 1; b < blocks.size() && found == npos; ++b)
            if (headerIs(blocks[b], section))
                found = b;
    }
    lastName.assign(section);
    lastFound = found;
    return found;
}

std::size_t EditedProfile::firstLeft(const Named& candidates) const {
    return candidates.firstWhere([&](std::uint32_t l) { return !lines[l].removed; });
}

// The first key line of the key left in the block, or npos.
std::size_t EditedProfile::findKey(std::size_t b, std::string_view key) {
    split(b);
    Block& block = blocks[b];
    if (exact) {
        if (!block.keys) {
            block.keys = std::make_unique<Index>();
            indexKeys(*block.keys, Range{block.first, block.end});
            indexKeys(*block.keys, block.added);
        }
        auto found = block.keys->find(key);
        return found == block.keys->end() ? npos : firstLeft(found->second);
    }
    return firstKeyLine(block, key);
}

// The first key line of the key left in the block, by a look at each of its lines, or npos.
std::size_t EditedProfile::firstKeyLine(const Block& block, std::string_view key) const {
    for (std::uint32_t l = block.first; l < block.end; ++l)
        if (!lines[l].removed && isKeyLine(l, key))
            return l;
    for (std::uint32_t l : block.added)
        if (!lines[l].removed && isKeyLine(l, key))
            return l;
    return npos;
}

// The first key line of the key left in the whole file, or npos.
std::size_t EditedProfile::findKeyAnywhere(std::string_view key) {
    if (!allSplit) {
        for (std::size_t b = 0; b < blocks.size(); ++b)
            split(b);
        allSplit = true; // the blocks edits add are split from the start
    }
    if (exact) {
        if (!wholeIndexed) {
            for (const Block& block : blocks) {
                indexKeys(wholeFile, Range{block.first, block.end});
                indexKeys(wholeFile, block.added);
            }
            wholeIndexed = true;
        }
        auto found = wholeFile.find(key);
        return found == wholeFile.end() ? npos : firstLeft(found->second);
    }
    for (const Block& block : blocks)
        if (!block.removed)
            if (std::size_t found = firstKeyLine(block, key); found != npos)
                return found;
    return npos;
}

// Keeps the text an edit writes, the parts one after another, where it stays for the
// profile's life.
std::string_view EditedProfile::keep(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts)
        size += part.size();
    if (size > writtenRoom) {
        writtenRoom = size > writtenChunk ? size : writtenChunk;
        written.emplace_back(new char[writtenRoom]);
        writtenAt = written.back().get();
    }
    char* start = writtenAt;
    for (std::string_view part : parts) {
        std::memcpy(writtenAt, part.data(), part.size());
        writtenAt += part.size();
    }
    writtenRoom -= size;
    return std::string_view(start, size);
}

std::string_view EditedProfile::keyLine(std::string_view key, std::string_view value) {
    return value.empty() ? keep({key}) : keep({key, keyValueSeparator, value});
}

void EditedProfile::addKeyLine(std::size_t b, std::string_view text) {
    auto index = static_cast<std::uint32_t>(lines.size());
    lines.push_back(Line{text.data(), static_cast<std::uint32_t>(text.size()),
                         static_cast<std::uint32_t>(b), LineEnd::none, false, true});
    blocks[b].added.push_back(index);
    if (!exact)
        return;
    auto key = keyOf(index);
    if (!key)
        return;
    if (blocks[b].keys)
        (*blocks[b].keys)[*key].push_back(index);
    if (wholeIndexed) {
        wholeFile[*key].insert(index,
                               [this](std::uint32_t a, std::uint32_t c) { return before(a, c); });
    }
}

void EditedProfile::replace(std::size_t l, std::string_view text) {
    lines[l].text = text.data();
    lines[l].length = static_cast<std::uint32_t>(text.size());
    lines[l].added = true;
}

void EditedProfile::set(const char* section, std::string_view key, std::string_view value) {
    std::size_t b;
    std::size_t l;
    if (section != nullptr) {
        b = findBlock(section);
        if (b == npos) {
            std::string_view header = keep({"[", section, "]"});
            auto index = static_cast<std::uint32_t>(lines.size());
            lines.push_back(Line{header.data(), static_cast<std::uint32_t>(header.size()),
                                 static_cast<std::uint32_t>(blocks.size()), LineEnd::none, false,
                                 true});
            newBlock(index);
            b = blocks.size() - 1;
        }
        l = findKey(b, key);
    } else {
        l = findKeyAnywhere(key);
        b = blocks.size() - 1;
        while (blocks[b].removed)
            --b;
    }
    if (l == npos) {
        addKeyLine(b, keyLine(key, value));
    } else if (valueOf(significant(textOf(l), false)) != value) {
        replace(l, keyLine(key, value));
    }
}

void EditedProfile::remove(const char* section, std::string_view key) {
    std::size_t l;
    if (section != nullptr) {
        std::size_t b = findBlock(section);
        if (b == npos)
            return;
        l = findKey(b, key);
    } else {
        l = findKeyAnywhere(key);
    }
    if (l != npos)
        lines[l].removed = true;
}

void EditedProfile::removeSection(std::string_view section) {
    if (section.empty())
        return;
    for (std::size_t b = findBlock(section); b != npos; b = findBlock(section)) {
        split(b);
        Block& block = blocks[b];
        block.removed = true;
        lines[block.header].removed = true;
        for (std::uint32_t l = block.first; l < block.end; ++l)
            lines[l].removed = true;
        for (std::uint32_t l : block.added)
            lines[l].removed = true;
        lastFound.reset();
    }
}

} // namespace vorlex::profile_detail
