// The change a rewrite makes, told as CommitOptions promises: whether any byte differs, and
// the unified diff of the old and the new bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "vorlex/commit_options.h"

namespace vorlex::profile_detail {

// One side of the comparison, read by offset.
class DiffSide {
public:
    virtual ~DiffSide() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly count bytes at offset, which lie within the size; false on a read error.
    virtual bool read(std::uint64_t offset, char* into, std::size_t count) = 0;
};

// Bytes in memory.
class TextSide final : public DiffSide {
public:
    explicit TextSide(std::string_view text) : text_(text) {}
    std::uint64_t size() const override { return text_.size(); }
    bool read(std::uint64_t offset, char* into, std::size_t count) override;

private:
    std::string_view text_;
};

// An open file, read at offsets without moving its position; its size as it is now.
class FileSide final : public DiffSide {
public:
    explicit FileSide(platform::File& file);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, char* into, std::size_t count) override;
    platform::File& file() { return file_; }

private:
    platform::File& file_;
    std::uint64_t size_;
};

// Sets options.changed, and options.diff when options.wantDiff asks for it, from the two
// sides; false when a side could not be read (then neither is set).
bool describeChange(DiffSide& before, DiffSide& after, CommitOptions& options);

// The unified diff of the lines of two texts, each line with its line feed (a last line may
// have none), numbered from firstLine + 1 on both sides; only the hunks, no header lines.
std::string diffHunks(std::string_view before, std::string_view after, std::uint64_t firstLine);

} // namespace vorlex::profile_detail
