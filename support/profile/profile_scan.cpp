// scanProfile: one lookup by a single pass over a profile's bytes, each line read whole, with
// memory that does not grow with the profile.
#include <cstring>

#include "inifile_internal.h"
#include "line_scan.h"

namespace vorlex {

namespace {

using namespace profile_detail;

// The longest run of bytes in a name that are no ASCII letters, which every line the name's
// rules match (exactly or by prefix, ASCII case aside) holds as it stands; empty when that run
// is shorter than two bytes.
std::string_view anchorOf(std::string_view name) {
    auto letter = [](char c) { return lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z'; };
    std::string_view longest;
    for (std::size_t at = 0; at < name.size();) {
        std::size_t end = at;
        while (end < name.size() && !letter(name[end]))
            ++end;
        if (end - at > longest.size())
            longest = name.substr(at, end - at);
        at = end + 1;
    }
    return longest.size() >= 2 ? longest : std::string_view();
}

// The bytes read at once: they stay in the processor's caches while their lines are looked at.
constexpr std::size_t scanBlock = 128 * 1024;

class Scan {
public:
    Scan(const ByteSource& source, const ScanQuery& query, std::vector<std::string>& values)
        : source_(source), query_(query), values_(values), buffer_(new char[scanBlock]) {
        if (!query.section)
            scope_ = Scope::whole;
        else if (query.section->empty())
            scope_ = Scope::in;
        else
            sectionAnchor_ = anchorOf(*query.section);
        keyAnchor_ = anchorOf(query.key);
    }

    bool run() {
        while (!done_) {
            const char* start = buffer_.get() + pos_;
            std::size_t unread = end_ - pos_;
            if (!firstLine_ && skipToCandidate(start, unread))
                continue;
            const void* feed = std::memchr(start, '\n', unread);
            if (feed != nullptr) {
                auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
                pos_ += length + 1;
                take(textOf(start, length));
            } else if (atEnd_) {
                if (unread == 0)
                    break;
                pos_ = end_;
                take(std::string_view(start, unread));
            } else if (pos_ == 0 && end_ >= scanBlock) {
                takeLong();
            } else {
                refill();
            }
        }
        return !failed_;
    }

private:
    // Where the scan stands: before the query's section, in its scope, or in the whole file.
    enum class Scope { seeking, in, whole };
    // What a line tells the scan from as much of its start as is read: go on, stop, or read
    // the rest of it.
    enum class Verdict { next, stop, whole };

    // A line's text without its line end; a CR left in the text stands before a line feed.
    static std::string_view textOf(const char* start, std::size_t length) {
        if (length > 0 && start[length - 1] == '\r')
            --length;
        return std::string_view(start, length);
    }

    // Passes over the whole lines that cannot matter at once: before the section, those that
    // lack the section's anchor (or, for a name without one, a "["); in it, those with neither
    // a "[" nor the key's anchor; in the whole file, those without the key's anchor. A line
    // that may matter is left to be judged. True when it moved on, or read more to.
    bool skipToCandidate(const char* start, std::size_t unread) {
        const char* limit = start + unread;
        std::string_view anchor = scope_ == Scope::seeking ? sectionAnchor_ : keyAnchor_;
        if (scope_ != Scope::seeking && anchor.empty())
            return false;
        const char* hit = nullptr;
        if (!anchor.empty())
            hit = findText(start, limit, anchor);
        // Before the section a header matters only as the section's, which holds the anchor.
        if (scope_ == Scope::in || (scope_ == Scope::seeking && anchor.empty())) {
            const char* before = hit != nullptr ? hit : limit;
            if (const void* bracket =
                    std::memchr(start, '[', static_cast<std::size_t>(before - start)))
                hit = static_cast<const char*>(bracket);
        }
        const char* lineStart = hit != nullptr ? hit : limit;
        while (lineStart > start && lineStart[-1] != '\n')
            --lineStart;
        pos_ += static_cast<std::size_t>(lineStart - start);
        if (lineStart > start)
            return true;
        if (hit != nullptr || atEnd_ || unread >= scanBlock)
            return false;
        refill();
        return true;
    }

    // The verdict on a line from start, its whole text when whole is set, by the line rules of
    // profile_format.cpp; a value found goes to the values.
    Verdict judge(std::string_view start, bool whole) {
        std::string_view text = significant(start, firstLine_);
        if (!whole && text.empty())
            return Verdict::whole; // blanks so far: what follows them tells
        if (text.empty() || isComment(text))
            return Verdict::next;
        std::string_view key = query_.key;
        bool prefix = query_.prefixMatching;
        if (text[0] == '[') {
            if (scope_ == Scope::whole)
                return Verdict::next;
            if (scope_ == Scope::in)
                return Verdict::stop;
            const std::string& section = *query_.section;
            if (!whole && text.find(']') == std::string_view::npos &&
                !(prefix && text.size() >= section.size() + 2))
                return Verdict::whole;
            if (headerIs(text, section, prefix))
                scope_ = Scope::in;
            return Verdict::next;
        }
        if (scope_ == Scope::seeking)
            return Verdict::next;
        // A line whose first byte the key's cannot be is passed over before the full test.
        if (!firstLine_ && !isSpace(start[0]) && lowerAscii(start[0]) != lowerAscii(key[0]))
            return Verdict::next;
        if (!whole && text.find('=') == std::string_view::npos &&
            !(prefix && text.size() >= key.size()))
            return Verdict::whole;
        if (!keyLineIs(text, key, prefix))
            return Verdict::next;
        if (!whole)
            return Verdict::whole;
        values_.emplace_back(valueOf(text));
        return query_.all ? Verdict::next : Verdict::stop;
    }

    // Takes a whole line's text.
    void take(std::string_view text) {
        if (judge(text, true) == Verdict::stop)
            done_ = true;
        firstLine_ = false;
    }

    // Takes a line longer than the buffer, which holds its start: judged from there, it is
    // passed over, or read whole into memory of its own when its rest matters.
    void takeLong() {
        std::string_view start(buffer_.get(), end_);
        Verdict verdict = judge(start, false);
        if (verdict == Verdict::stop) {
            done_ = true;
            return;
        }
        std::string line;
        std::string* into = verdict == Verdict::whole ? &line : nullptr;
        if (into != nullptr)
            into->assign(start);
        pos_ = end_;
        for (;;) {
            refill();
            const char* from = buffer_.get() + pos_;
            std::size_t unread = end_ - pos_;
            const void* feed = std::memchr(from, '\n', unread);
            std::size_t length =
                feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - from)
                                : unread;
            if (into != nullptr)
                into->append(from, length);
            pos_ += length + (feed != nullptr ? 1 : 0);
            if (feed != nullptr || (atEnd_ && pos_ == end_))
                break;
        }
        if (into != nullptr) {
            // A CR left in the text stands before a line feed.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            take(line);
        } else {
            firstLine_ = false;
        }
    }

    // Moves the unread text to the buffer's start and appends the next block, cut at a Ctrl-Z,
    // every CR that ends no line dropped. A CR that ends a block goes too: before a line feed
    // it ends the line's text, which a CR LF would end as well.
    void refill() {
        if (atEnd_)
            return;
        char* buffer = buffer_.get();
        std::size_t unread = end_ - pos_;
        if (pos_ > 0)
            std::memmove(buffer, buffer + pos_, unread);
        pos_ = 0;
        end_ = unread;
        char* chunk = buffer + end_;
        std::ptrdiff_t got = source_(chunk, scanBlock - end_);
        if (got <= 0) {
            atEnd_ = true;
            failed_ = got < 0;
            return;
        }
        bool cut = false;
        end_ += translate(chunk, static_cast<std::size_t>(got), cut);
        atEnd_ = cut;
    }

    const ByteSource& source_;
    const ScanQuery& query_;
    std::vector<std::string>& values_;
    // The runs of the section's name and the key that a line they match holds (anchorOf).
    std::string_view sectionAnchor_;
    std::string_view keyAnchor_;
    std::unique_ptr<char[]> buffer_; // a block
    std::size_t pos_ = 0;            // where the next line begins
    std::size_t end_ = 0;
    Scope scope_ = Scope::seeking;
    bool firstLine_ = true;
    bool atEnd_ = false;
    bool failed_ = false;
    bool done_ = false;
};

} // namespace

bool scanProfile(const ByteSource& source, const ScanQuery& query,
                 std::vector<std::string>& values) {
    values.clear();
    return Scan(source, query, values).run();
}

} // namespace vorlex
