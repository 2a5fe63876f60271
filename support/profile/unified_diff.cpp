// The unified diff of a rewrite: the common leading and trailing lines of the old and the new
// bytes are passed over in blocks, and only what lies between, with its context, is read into
// memory and compared line by line by Myers's algorithm.
#include "unified_diff.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vorlex::profile_detail {

namespace {

constexpr std::size_t block = 1 << 16;
constexpr std::uint64_t contextLines = 3;
// The most edits the line comparison looks for; a change of more lines is told as every old
// line between the common ones removed and every new one added, which is as true, if longer.
constexpr std::size_t mostEdits = 2000;

enum class Op : char { same = ' ', removed = '-', added = '+' };

// The lines of a text, each with its line feed.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// The shortest script that turns a into b (lines as numbers, equal lines the same number),
// or, past mostEdits, every line of each removed and added.
class LineScript {
public:
    LineScript(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
        : a_(a), b_(b) {}

    std::vector<Op> make() {
        std::size_t head = 0;
        while (head < a_.size() && head < b_.size() && a_[head] == b_[head])
            ++head;
        std::size_t tail = 0;
        while (tail < a_.size() - head && tail < b_.size() - head &&
               a_[a_.size() - 1 - tail] == b_[b_.size() - 1 - tail])
            ++tail;
        std::vector<Op> ops(head, Op::same);
        aFrom_ = head;
        bFrom_ = head;
        n_ = static_cast<long>(a_.size() - head - tail);
        m_ = static_cast<long>(b_.size() - head - tail);
        std::vector<Op> middle = shortest();
        ops.insert(ops.end(), middle.begin(), middle.end());
        ops.insert(ops.end(), tail, Op::same);
        return ops;
    }

private:
    bool equal(long x, long y) const {
        return a_[aFrom_ + static_cast<std::size_t>(x)] == b_[bFrom_ + static_cast<std::size_t>(y)];
    }

    std::vector<Op> everything() const {
        std::vector<Op> ops(static_cast<std::size_t>(n_), Op::removed);
        ops.insert(ops.end(), static_cast<std::size_t>(m_), Op::added);
        return ops;
    }

    // Myers's greedy search, keeping the frontier of every step for the way back.
    std::vector<Op> shortest() const {
        if (n_ == 0 || m_ == 0)
            return everything();
        const long limit = std::min<long>(n_ + m_, static_cast<long>(mostEdits));
        std::vector<long> v(static_cast<std::size_t>(2 * limit + 3), 0);
        const long zero = limit + 1;
        std::vector<std::vector<long>> trace;
        for (long d = 0; d <= limit; ++d) {
            trace.emplace_back(v.begin() + (zero - d - 1), v.begin() + (zero + d + 2));
            for (long k = -d; k <= d; k += 2) {
                long x = k == -d || (k != d && v[zero + k - 1] < v[zero + k + 1])
                             ? v[zero + k + 1]
                             : v[zero + k - 1] + 1;
                long y = x - k;
                while (x < n_ && y < m_ && equal(x, y)) {
                    ++x;
                    ++y;
                }
                v[zero + k] = x;
                if (x >= n_ && y >= m_)
                    return back(trace, d);
            }
        }
        return everything();
    }

    // The script from the frontiers, from the end back to the start.
    std::vector<Op> back(const std::vector<std::vector<long>>& trace, long last) const {
        std::vector<Op> ops;
        long x = n_, y = m_;
        for (long d = last; d > 0; --d) {
            const std::vector<long>& v = trace[static_cast<std::size_t>(d)];
            auto at = [&](long k) { return v[static_cast<std::size_t>(k + d + 1)]; };
            long k = x - y;
            long from = k == -d || (k != d && at(k - 1) < at(k + 1)) ? k + 1 : k - 1;
            long fromX = at(from);
            long fromY = fromX - from;
            for (; x > fromX && y > fromY; --x, --y)
                ops.push_back(Op::same);
            ops.push_back(from == k + 1 ? Op::added : Op::removed);
            x = fromX;
            y = fromY;
        }
        for (; x > 0 && y > 0; --x, --y)
            ops.push_back(Op::same);
        std::reverse(ops.begin(), ops.end());
        return ops;
    }

    const std::vector<std::uint32_t>& a_;
    const std::vector<std::uint32_t>& b_;
    std::size_t aFrom_ = 0, bFrom_ = 0;
    long n_ = 0, m_ = 0;
};

// A hunk's range as its header gives it: the first line and the count, the count left out
// when it is one, and for no lines the number of the line before.
std::string rangeOf(std::uint64_t first, std::uint64_t count) {
    if (count == 0)
        return std::to_string(first) + ",0";
    if (count == 1)
        return std::to_string(first + 1);
    return std::to_string(first + 1) + "," + std::to_string(count);
}

void putLine(std::string& out, Op op, std::string_view line) {
    out += static_cast<char>(op);
    out += line;
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

// The line feeds in the bytes, eight at a time.
std::uint64_t lineFeedsIn(const char* bytes, std::size_t count) {
    constexpr std::uint64_t ones = 0x0101010101010101u, low = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t found = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        // A byte of x is 0 exactly where the byte is a line feed, and the mask has its high
        // bit set exactly there.
        std::uint64_t x = word ^ (ones * '\n');
        std::uint64_t mask = ~(((x & low) + low) | x | low);
        found += static_cast<std::uint64_t>(std::popcount(mask));
    }
    for (; i < count; ++i)
        found += bytes[i] == '\n' ? 1 : 0;
    return found;
}

// Reads the bytes in [from, to) of a side.
bool readRange(DiffSide& side, std::uint64_t from, std::uint64_t to, std::string& into) {
    into.resize(static_cast<std::size_t>(to - from));
    return into.empty() || side.read(from, into.data(), into.size());
}

// Where the two sides first differ, with the line feeds before that place.
struct Lead {
    std::uint64_t differs;
    std::uint64_t lineFeeds;
};
bool commonLead(DiffSide& before, DiffSide& after, Lead& lead) {
    std::uint64_t shorter = std::min(before.size(), after.size());
    std::vector<char> a(block), b(block);
    lead = {0, 0};
    while (lead.differs < shorter) {
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(block, shorter - lead.differs));
        if (!before.read(lead.differs, a.data(), count) ||
            !after.read(lead.differs, b.data(), count))
            return false;
        std::size_t same = count;
        if (std::memcmp(a.data(), b.data(), count) != 0)
            same = static_cast<std::size_t>(
                std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin())
                    .first -
                a.begin());
        lead.lineFeeds += lineFeedsIn(a.data(), same);
        lead.differs += same;
        if (same < count)
            break;
    }
    return true;
}

// The places of up to wanted line feeds before end in a side, the nearest first.
bool lineFeedsBefore(DiffSide& side, std::uint64_t end, std::size_t wanted,
                     std::vector<std::uint64_t>& found) {
    std::vector<char> buffer(block);
    while (end > 0 && found.size() < wanted) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block, end));
        std::uint64_t from = end - count;
        if (!side.read(from, buffer.data(), count))
            return false;
        for (std::size_t i = count; i-- > 0 && found.size() < wanted;)
            if (buffer[i] == '\n')
                found.push_back(from + i);
        end = from;
    }
    return true;
}

// How many bytes both sides end with, at most limit.
bool commonTrail(DiffSide& before, DiffSide& after, std::uint64_t limit, std::uint64_t& trail) {
    std::vector<char> a(block), b(block);
    trail = 0;
    while (trail < limit) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block, limit - trail));
        if (!before.read(before.size() - trail - count, a.data(), count) ||
            !after.read(after.size() - trail - count, b.data(), count))
            return false;
        std::size_t same = std::memcmp(a.data(), b.data(), count) == 0 ? count : 0;
        while (same < count && a[count - 1 - same] == b[count - 1 - same])
            ++same;
        trail += same;
        if (same < count)
            break;
    }
    return true;
}

// The place just after the wanted-th line feed from start on (or the end), in a side.
bool afterLineFeeds(DiffSide& side, std::uint64_t start, std::uint64_t wanted, std::uint64_t& end) {
    std::vector<char> buffer(block);
    end = start;
    while (wanted > 0 && end < side.size()) {
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(block, side.size() - end));
        if (!side.read(end, buffer.data(), count))
            return false;
        std::size_t i = 0;
        for (; i < count && wanted > 0; ++i)
            if (buffer[i] == '\n')
                --wanted;
        end += i;
    }
    return true;
}

bool byteAt(DiffSide& side, std::uint64_t at, char& byte) { return side.read(at, &byte, 1); }

// The hunks of a script: each takes the changes no more than twice the context apart, with
// the context around them.
class HunkWriter {
public:
    HunkWriter(std::vector<Op> ops, const std::vector<std::string_view>& a,
               const std::vector<std::string_view>& b, std::uint64_t firstLine)
        : ops_(std::move(ops)), a_(a), b_(b), firstLine_(firstLine) {}

    std::string write() {
        std::size_t i = 0;
        for (;;) {
            std::size_t change = i;
            while (change < ops_.size() && ops_[change] == Op::same)
                ++change;
            if (change == ops_.size())
                return out_;
            std::size_t start = change - std::min<std::size_t>(change - i, contextLines);
            std::size_t end = hunkEnd(change);
            pass(i, start);
            putHunk(start, end);
            i = end;
        }
    }

private:
    // Where the hunk whose first change is at change ends: after the context that follows its
    // last change, the next change being further than twice the context away.
    std::size_t hunkEnd(std::size_t change) const {
        std::size_t end = change;
        for (;;) {
            while (end < ops_.size() && ops_[end] != Op::same)
                ++end;
            std::size_t run = end;
            while (run < ops_.size() && ops_[run] == Op::same)
                ++run;
            if (run == ops_.size() || run - end > 2 * contextLines)
                return std::min(run, end + contextLines);
            end = run;
        }
    }

    // Goes over unchanged lines outside every hunk.
    void pass(std::size_t from, std::size_t to) {
        aLine_ += to - from;
        bLine_ += to - from;
    }

    void putHunk(std::size_t start, std::size_t end) {
        std::uint64_t aCount = 0, bCount = 0;
        for (std::size_t j = start; j < end; ++j) {
            aCount += ops_[j] != Op::added ? 1 : 0;
            bCount += ops_[j] != Op::removed ? 1 : 0;
        }
        out_ += "@@ -" + rangeOf(firstLine_ + aLine_, aCount) + " +" +
                rangeOf(firstLine_ + bLine_, bCount) + " @@\n";
        for (std::size_t j = start; j < end; ++j) {
            if (ops_[j] == Op::added) {
                putLine(out_, Op::added, b_[bLine_++]);
            } else if (ops_[j] == Op::removed) {
                putLine(out_, Op::removed, a_[aLine_++]);
            } else {
                putLine(out_, Op::same, a_[aLine_++]);
                ++bLine_;
            }
        }
    }

    std::vector<Op> ops_;
    const std::vector<std::string_view>& a_;
    const std::vector<std::string_view>& b_;
    std::uint64_t firstLine_;
    std::size_t aLine_ = 0, bLine_ = 0; // the lines of each side before the current place
    std::string out_;
};

// The part of both sides that the diff compares: from the context before the first
// difference (the same place on both sides) to the end of the context after the last.
struct Window {
    std::uint64_t from = 0;
    std::uint64_t linesBefore = 0; // the lines before from
    std::uint64_t beforeEnd = 0, afterEnd = 0;
};

// Where the common trailing lines of both sides begin: the common trailing bytes that begin a
// line on both sides, from the line the first difference is in on.
bool trailingLines(DiffSide& before, DiffSide& after, std::uint64_t lineStart,
                   std::uint64_t& beforeRest, std::uint64_t& afterRest) {
    std::uint64_t trail = 0;
    if (!commonTrail(before, after, std::min(before.size(), after.size()) - lineStart, trail))
        return false;
    beforeRest = before.size() - trail;
    afterRest = after.size() - trail;
    auto atLineStart = [&](DiffSide& side, std::uint64_t at, bool& yes) {
        char previous = '\n';
        if (at > lineStart && !byteAt(side, at - 1, previous))
            return false;
        yes = previous == '\n';
        return true;
    };
    bool beforeStarts = false, afterStarts = false;
    if (!atLineStart(before, beforeRest, beforeStarts) ||
        !atLineStart(after, afterRest, afterStarts))
        return false;
    if (beforeStarts && afterStarts)
        return true;
    // The trailing bytes begin inside a line: the common lines begin after its end.
    std::uint64_t next = 0;
    if (!afterLineFeeds(before, beforeRest, 1, next))
        return false;
    afterRest += next - beforeRest;
    beforeRest = next;
    return true;
}

bool windowAround(DiffSide& before, DiffSide& after, const Lead& lead, Window& window) {
    // The line the first difference is in, and the context lines before it.
    std::vector<std::uint64_t> feeds;
    if (!lineFeedsBefore(before, lead.differs, contextLines + 1, feeds))
        return false;
    std::uint64_t lineStart = feeds.empty() ? 0 : feeds.front() + 1;
    bool wholeContext = feeds.size() > contextLines;
    window.from = wholeContext ? feeds.back() + 1 : 0;
    window.linesBefore = wholeContext ? lead.lineFeeds - contextLines : 0;
    std::uint64_t beforeRest = 0, afterRest = 0;
    if (!trailingLines(before, after, lineStart, beforeRest, afterRest) ||
        !afterLineFeeds(before, beforeRest, contextLines, window.beforeEnd))
        return false;
    window.afterEnd = afterRest + (window.beforeEnd - beforeRest);
    return true;
}

} // namespace

bool TextSide::read(std::uint64_t offset, char* into, std::size_t count) {
    if (offset > text_.size() || count > text_.size() - offset)
        return false;
    std::copy_n(text_.data() + offset, count, into);
    return true;
}

FileSide::FileSide(platform::File& file) : file_(file) {
    std::int64_t size = file.size();
    size_ = size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

bool FileSide::read(std::uint64_t offset, char* into, std::size_t count) {
    while (count > 0) {
        std::ptrdiff_t got = file_.readAt(static_cast<std::int64_t>(offset), into, count);
        if (got <= 0)
            return false;
        offset += static_cast<std::uint64_t>(got);
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string diffHunks(std::string_view before, std::string_view after, std::uint64_t firstLine) {
    std::vector<std::string_view> a = linesOf(before), b = linesOf(after);
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    auto number = [&](const std::vector<std::string_view>& lines) {
        std::vector<std::uint32_t> out;
        out.reserve(lines.size());
        for (std::string_view line : lines)
            out.push_back(
                numbers.emplace(line, static_cast<std::uint32_t>(numbers.size())).first->second);
        return out;
    };
    std::vector<std::uint32_t> an = number(a), bn = number(b);
    return HunkWriter(LineScript(an, bn).make(), a, b, firstLine).write();
}

bool describeChange(DiffSide& before, DiffSide& after, CommitOptions& options) {
    Lead lead;
    if (!commonLead(before, after, lead))
        return false;
    bool changed = lead.differs < before.size() || lead.differs < after.size();
    if (!changed || !options.wantDiff) {
        options.changed = changed;
        options.diff.clear();
        return true;
    }
    Window window;
    std::string a, b;
    if (!windowAround(before, after, lead, window) ||
        !readRange(before, window.from, window.beforeEnd, a) ||
        !readRange(after, window.from, window.afterEnd, b))
        return false;
    options.changed = true;
    options.diff = "--- " + options.diffLabel + "\n+++ " + options.diffLabel + "\n" +
                   diffHunks(a, b, window.linesBefore);
    return true;
}

} // namespace vorlex::profile_detail
