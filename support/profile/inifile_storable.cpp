// What IniFile can store: a section's header and a key line that read back exactly as given,
// by either matching rule and as the file's first line, with the phrase for what would be
// lost.
#include <array>
#include <initializer_list>
#include <optional>
#include <span>

#include "inifile_internal.h"

namespace vorlex::profile_detail {

namespace {

// The lines (pieces) a text gives a reader: cut at a Ctrl-Z, carriage returns gone, split at
// line feeds into pieces of at most pieceLength characters with the line feed counted; each
// with whether it ends its line. Only for the short texts a round-trip check reads.
std::vector<std::pair<std::string, bool>> piecesOf(std::string_view text) {
    std::string plain;
    for (char c : text.substr(0, text.find(ctrlZ)))
        if (c != '\r')
            plain += c;
    std::vector<std::pair<std::string, bool>> pieces;
    for (std::size_t at = 0; at < plain.size();) {
        Piece piece = *pieceAt(plain.data() + at, plain.size() - at, true);
        pieces.emplace_back(plain.substr(at, piece.textLength()), piece.end != LineEnd::none);
        at += piece.length;
    }
    return pieces;
}

// Whether text holds a byte that the reader takes for a line end or the end of the data.
// Eight bytes at a time are passed over while none of them is a control character.
bool holdsBreak(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (((word - ' ' * ones) & ~word & highBits) != 0)
            break;
    }
    constexpr std::uint32_t breaks = 1u << '\n' | 1u << '\r' | 1u << ctrlZ;
    for (; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 32 && (breaks >> byte & 1u) != 0)
            return true;
    }
    return false;
}

// The line of the given parts, with a line feed after it, as the reader gives it back when it
// is the one piece it reads: the line itself, put together in room, when its parts hold no
// byte that breaks it and it fits one piece; none when it must go the whole way through
// piecesOf.
std::optional<std::string_view> plainLine(std::span<char, pieceLength> room,
                                          std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) {
        if (size + part.size() + 1 > pieceLength || holdsBreak(part))
            return std::nullopt;
        std::memcpy(room.data() + size, part.data(), part.size());
        size += part.size();
    }
    return std::string_view(room.data(), size);
}

// What a header of the section would lose on its way through the file and back: empty when
// nothing.
std::string sectionLoss(std::string_view section) {
    std::array<char, pieceLength> room;
    std::string readBack;
    std::optional<std::string_view> read = plainLine(room, {"[", section, "]"});
    if (!read) {
        auto pieces = piecesOf("[" + std::string(section) + "]\n");
        if (pieces.size() != 1 || !pieces[0].second) {
            if (section.find_first_of("\r\n\x1a") != std::string_view::npos)
                return "a line end or Ctrl-Z in section " + quoted(section);
            return "a section name longer than " + std::to_string(pieceLength - 3) + " characters";
        }
        readBack = std::move(pieces[0].first);
        read = readBack;
    }
    std::string_view text = significant(*read, false);
    auto name = text.empty() || text[0] != '[' ? std::nullopt : exactSection(text);
    if (!name)
        return "section " + quoted(section) + ", which would not read back as a header";
    if (*name != section)
        return "section " + quoted(section) + ", which would read back as " + quoted(*name);
    return std::string();
}

// What a key line of the key and value would lose, read back by either matching rule, also
// as the file's first line: empty when nothing.
std::string keyLineLoss(std::string_view key, std::string_view value) {
    if (key.empty())
        return "an empty key";
    std::array<char, pieceLength> room;
    std::string readBack;
    std::optional<std::string_view> read =
        value.empty() ? plainLine(room, {key}) : plainLine(room, {key, keyValueSeparator, value});
    if (!read) {
        std::string line = keyLineOf(key, value);
        auto pieces = piecesOf(line + "\n");
        if (pieces.size() != 1 || !pieces[0].second) {
            if (line.find_first_of("\r\n\x1a") != std::string::npos)
                return "a line end or Ctrl-Z in key " + quoted(key) + " or its value";
            return "a key and value longer than " + std::to_string(pieceLength - 4) + " characters";
        }
        readBack = std::move(pieces[0].first);
        read = readBack;
    }
    bool mark = read->substr(0, markLength) == std::string_view(byteOrderMark.data(), markLength);
    std::string_view text = significant(*read, mark);
    auto readKey = exactKey(text);
    if (!readKey)
        return "key " + quoted(key) + ", which would not read back as a key";
    if (*readKey != key)
        return "key " + quoted(key) + ", which would read back as " + quoted(*readKey);
    // A lookup by prefix finds the line only when it begins with the key itself.
    if (text.size() != read->size())
        return "key " + quoted(key) + ", which a lookup by prefix would not find";
    std::string_view readValue = valueOf(text);
    if (readValue != value)
        return "value " + quoted(value) + ", which would read back as " + quoted(readValue);
    return std::string();
}

} // namespace

// A section is checked once for the edits of it that follow one another; an edit's key line
// after its section.
std::string editsLoss(const IniFile::Edits& edits) {
    const std::string* checkedSection = nullptr; // the last section found storable
    for (const IniFile::Edits::Edit& edit : edits.all()) {
        std::string loss;
        if (edit.section && !(checkedSection != nullptr && *checkedSection == *edit.section)) {
            loss = sectionLoss(*edit.section);
            checkedSection = &*edit.section;
        }
        if (loss.empty() && edit.kind != IniFile::Edits::Kind::removeSection)
            loss = keyLineLoss(edit.key, edit.value);
        if (!loss.empty())
            return loss;
    }
    return {};
}

} // namespace vorlex::profile_detail

using namespace vorlex::profile_detail;

std::string IniFile::unstorable(const char* section, const char* key, const char* value) const {
    std::string loss = section != nullptr ? sectionLoss(section) : std::string();
    return loss.empty() ? keyLineLoss(key, value != nullptr ? value : "") : loss;
}
std::string IniFile::unstorable(const Edits& edits) const { return editsLoss(edits); }
