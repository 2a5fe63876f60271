// SeenKeys: the keys (or sections) one scope of an enumeration has given so far, so that each
// is given once. Inline, since the enumerations ask it once for every key line.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "inifile_internal.h"

namespace vorlex::profile_detail {

// The keys one enumeration scope has shown, told apart by the exact rule. Each is known by its
// length and its first eight bytes as written, which are the whole key when it is no longer,
// with the rest of a longer one kept beside: a short list searched one by one while the scope
// is small, past a filter of what it holds, and a hash table beyond. The bytes are put in lower
// case only to compare or hash them, so that a key the filter has not seen costs no more.
class SeenKeys {
public:
    // Notes the key; false when the scope already had it.
    [[gnu::always_inline]] bool add(std::string_view key) {
        std::uint64_t head = headOf(key);
        if (count >= smallScope)
            return addHashed(key, head);
        // Keys equal but for the case of their letters differ only in the bits 0x20.
        std::uint64_t folded = head | 0x2020202020202020u;
        std::uint64_t bit = std::uint64_t{1}
                            << (((folded ^ key.size()) * 0x9E3779B97F4A7C15u) >> 58);
        if ((filter & bit) != 0) {
            std::uint64_t lower = lowerOf(head);
            for (std::size_t i = 0; i < count; ++i)
                if (lowerOf(entries[i].head) == lower && matches(entries[i], key))
                    return false;
        }
        filter |= bit;
        note(key, head);
        return true;
    }
    void clear() {
        rest.clear();
        count = 0;
        tags.clear();
        filter = 0;
    }
    // Makes room for about this many keys at once.
    void reserve(std::size_t keys) {
        if (capacity < keys)
            resize(keys);
        rest.reserve(keys * headLength);
        expected = keys;
    }

private:
    // A key's head and, in one number, its length (below 2^16, as every line piece's) and
    // the offset of the bytes past its head in rest.
    struct Entry {
        std::uint64_t head; // the first bytes, as written
        std::uint64_t lengthAndRest;
        std::size_t length() const { return lengthAndRest & 0xFFFF; }
        std::size_t restOffset() const { return lengthAndRest >> 16; }
    };
    static_assert(pieceLength < 0x10000);
    static constexpr std::size_t smallScope = 16; // compared one by one up to this many
    static constexpr std::size_t headLength = 8;

    [[gnu::always_inline]] void note(std::string_view key, std::uint64_t head) {
        if (count == capacity)
            resize(count < smallScope ? smallScope : 2 * count);
        entries[count++] = {head, key.size() | std::uint64_t{rest.size()} << 16};
        if (key.size() > headLength)
            rest.append(restOf(key));
    }
    // add beyond the small scope, through the hash table.
    bool addHashed(std::string_view key, std::uint64_t head) {
        if (tags.empty() || count * 4 >= tags.size() * 3)
            grow();
        std::uint64_t lower = lowerOf(head);
        std::uint64_t hash = hashOf(lower, key.size(), restOf(key));
        std::size_t mask = tags.size() - 1;
        std::uint8_t tag = tagOf(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            if (tags[at] == 0) {
                tags[at] = tag;
                slots[at] = static_cast<std::uint32_t>(count);
                break;
            }
            if (tags[at] == tag && lowerOf(entries[slots[at]].head) == lower &&
                matches(entries[slots[at]], key))
                return false;
        }
        note(key, head);
        return true;
    }
    void resize(std::size_t size) {
        std::unique_ptr<Entry[]> more(new Entry[size]);
        std::copy(entries.get(), entries.get() + count, more.get());
        entries = std::move(more);
        capacity = size;
    }
    static std::string_view restOf(std::string_view key) {
        return key.size() > headLength ? key.substr(headLength) : std::string_view();
    }
    // The key's first eight bytes (all of a shorter key, the rest zero), as written, as one
    // number.
    [[gnu::always_inline]] static std::uint64_t headOf(std::string_view key) {
        const char* p = key.data();
        std::size_t n = key.size();
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (n >= 8) {
                std::memcpy(&word, p, 8);
            } else if (n >= 4) {
                // Two overlapping loads of four bytes cover the key.
                std::uint32_t low, high;
                std::memcpy(&low, p, 4);
                std::memcpy(&high, p + n - 4, 4);
                word = low | (std::uint64_t{high} << (8 * (n - 4)));
            } else if (n > 0) {
                auto byte = [&](std::size_t i) {
                    return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
                };
                word = byte(0) | byte(n / 2) | byte(n - 1);
            }
        } else {
            for (std::size_t i = 0; i < n && i < 8; ++i)
                word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        }
        return word;
    }
    // The bytes of a head with each letter in lower case.
    [[gnu::always_inline]] static std::uint64_t lowerOf(std::uint64_t word) {
        return lowerWord(word);
    }
    // A byte of the hash, never 0 (which marks an empty place), told apart before entries is
    // read.
    static std::uint8_t tagOf(std::uint64_t hash) {
        return static_cast<std::uint8_t>((hash >> 56) | 1u);
    }
    static std::uint64_t hashOf(std::uint64_t head, std::size_t length, std::string_view rest) {
        std::uint64_t hash = (head ^ length) * 0x9E3779B97F4A7C15u;
        for (char c : rest)
            hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211u;
        // Mixed, so that names differing in their last characters spread over the table.
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdu;
        hash ^= hash >> 33;
        return hash;
    }
    // Whether the entry, of the same head as the key in lower case, is the key.
    bool matches(const Entry& entry, std::string_view key) const {
        return entry.length() == key.size() &&
               (key.size() <= headLength ||
                sameNoCase(
                    std::string_view(rest).substr(entry.restOffset(), key.size() - headLength),
                    key.substr(headLength)));
    }
    // Makes the table twice as large, or builds the first one over the scope's keys so far.
    void grow() {
        std::size_t size = 64;
        if (!tags.empty()) {
            size = tags.size() * 2;
        } else {
            while (size * 3 <= 4 * expected || size * 3 <= 4 * count)
                size *= 2;
        }
        tags.assign(size, 0);
        slots.resize(size);
        for (std::size_t i = 0; i < count; ++i) {
            const Entry& entry = entries[i];
            std::string_view restText =
                entry.length() > headLength
                    ? std::string_view(rest).substr(entry.restOffset(), entry.length() - headLength)
                    : std::string_view();
            std::uint64_t hash = hashOf(lowerOf(entry.head), entry.length(), restText);
            for (std::size_t at = hash & (size - 1);; at = (at + 1) & (size - 1))
                if (tags[at] == 0) {
                    tags[at] = tagOf(hash);
                    slots[at] = static_cast<std::uint32_t>(i);
                    break;
                }
        }
    }

    std::string rest; // the bytes of the longer keys past their heads, one after another
    // Room for capacity entries, left untouched until used; the first count hold the keys.
    std::unique_ptr<Entry[]> entries;
    std::size_t capacity = 0;
    std::size_t count = 0;
    // Open addressing over entries once beyond smallScope: a tag byte of each place (0 when
    // free), kept apart so that a probe reads little, and the entry the place holds.
    std::vector<std::uint8_t> tags;
    std::vector<std::uint32_t> slots;
    std::size_t expected = 0;
    std::uint64_t filter = 0; // a bit for each head and length noted while the scope is small
};

} // namespace vorlex::profile_detail
