// StreamedEdit: the file read in blocks and cut into whole lines, each line decided as it
// passes (kept, replaced, removed, renamed), the lines an edit adds to a section written where
// the section ends, and the sections an edit adds written at the end.
#include "streamed_edit.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vorlex::profile_detail {

namespace {

using Kind = IniFile::Edits::Kind;
using Edit = IniFile::Edits::Edit;

constexpr std::size_t npos = static_cast<std::size_t>(-1);
// The bytes asked of the file at once, and the buffer that holds them with the unread part of
// a line before them.
constexpr std::size_t readSize = 256 * 1024;
constexpr std::size_t capacity = 2 * readSize;
// A line still without its line feed when this much of it is read is a long one: copied
// through, or held whole apart from the buffer while an edit may want it.
constexpr std::size_t longLine = readSize;

bool sets(Kind kind) { return kind == Kind::set || kind == Kind::setExisting; }
bool keyed(Kind kind) {
    return sets(kind) || kind == Kind::remove || kind == Kind::removeAll || kind == Kind::renameKey;
}

} // namespace

StreamedEdit::StreamedEdit(const std::vector<IniFile::Edits::Edit>& edits, bool exactMatching,
                           std::string_view nativeEnd)
    : edits_(edits), exact_(exactMatching), nativeEnd_(nativeEnd) {}

StreamedEdit::~StreamedEdit() = default;

class StreamedEdit::Pass {
public:
    // With a plan, the blocks where the sets without a section add their lines (see
    // planTargets); without one, every such set adds at the end. onChange: see run.
    Pass(const StreamedEdit& owner, const Source& read, const Sink& write,
         std::vector<std::size_t> plan = {}, const std::function<void()>* onChange = nullptr)
        : edits(owner.edits_), prefix(!owner.exact_), source(read), sink(write), changing(onChange),
          states(edits.size()), targets(std::move(plan)) {
        if (targets.empty())
            targets.assign(edits.size(), npos);
        convention = owner.nativeEnd_;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            const Edit& e = edits[i];
            if (e.kind == Kind::removeSection) {
                if (!e.section->empty())
                    removers.push_back(i);
            } else if (e.kind == Kind::renameSection) {
                renaming = i;
            } else if (e.section && e.section->empty()) {
                states[i].block = 0;
                scopedHere.push_back(i);
            } else if (e.section) {
                sectioned.push_back(i);
                if (!prefix)
                    bySection[*e.section].push_back(i);
            } else {
                wholeWaiting.push_back(i);
            }
        }
        indexHere();
    }

    StreamedOutcome run() {
        buffer.reset(new char[capacity]);
        fill();
        if (limit >= markLength &&
            std::memcmp(buffer.get(), byteOrderMark.data(), markLength) == 0) {
            out(buffer.get(), markLength);
            pos = markLength;
        }
        while (!stopped) {
            if (here.empty())
                passToHeader();
            const char* at = buffer.get() + pos;
            std::size_t rest = limit - pos;
            if (const void* found = std::memchr(at, '\n', rest)) {
                std::size_t size = static_cast<const char*>(found) - at + 1;
                line(at, size, endOf(at, size));
                pos += size;
                continue;
            }
            if (!textEnded) {
                if (rest < longLine) {
                    compact();
                    fill();
                } else {
                    longOne();
                }
                continue;
            }
            if (rest > 0)
                lastSegment(at, rest);
            break;
        }
        if (planning)
            return outcome;
        if (!stopped) {
            flushRun();
            finish();
        }
        if (!stopped)
            copyTail();
        return outcome;
    }

    // Reads the file's headers alone (nothing is written) and tells, for each set without a
    // section, the file's block its line goes to when it finds none: the last block that the
    // removals of sections before it leave, or npos when that is the file's last block or a
    // section an earlier edit adds is left at its time (the line then goes at the end).
    std::vector<std::size_t> planTargets() {
        std::vector<std::size_t> lastLeft(edits.size(), 0); // the top block is never removed
        planning = true;
        onHeader = [&] {
            for (std::size_t i = 0; i < edits.size(); ++i)
                if (!edits[i].section && sets(edits[i].kind) && visible(i))
                    lastLeft[i] = blockNo;
        };
        run();
        std::vector<std::size_t> plan(edits.size(), npos);
        for (std::size_t i = 0; i < edits.size(); ++i) {
            if (edits[i].section || !sets(edits[i].kind) || lastLeft[i] == blockNo)
                continue;
            bool standing = false; // a section an earlier set adds stands at i's time
            for (std::size_t j = 0; j < i && !standing; ++j) {
                if (!edits[j].section || edits[j].section->empty() || !sets(edits[j].kind) ||
                    states[j].block != npos)
                    continue;
                std::string header = headerOf(*edits[j].section);
                standing = std::none_of(removers.begin(), removers.end(), [&](std::size_t r) {
                    return r > j && r < i && headerIs(header, *edits[r].section, prefix);
                });
            }
            if (!standing)
                plan[i] = lastLeft[i];
        }
        return plan;
    }

    bool readFailed() const { return outcome.readFailed; }

private:
    struct State {
        bool resolved = false;
        std::size_t block = npos; // the file's block that is a sectioned edit's scope
    };
    struct Added {
        std::string text;
        bool removed = false;
    };
    // The lines edits added to one block, in order, with the places of each key's lines.
    class AddedLines {
    public:
        void push(std::string text, std::string_view key) {
            byKey[std::string(key)].push_back(lines.size());
            lines.push_back({std::move(text)});
        }
        void clear() {
            lines.clear();
            if (!byKey.empty())
                byKey = {};
        }
        // The places of the lines of the key, by the exact rule; null for none.
        const std::vector<std::size_t>* of(std::string_view key) const {
            auto found = byKey.find(std::string(key));
            return found == byKey.end() ? nullptr : &found->second;
        }
        Added& operator[](std::size_t i) { return lines[i]; }
        std::vector<Added>::iterator begin() { return lines.begin(); }
        std::vector<Added>::iterator end() { return lines.end(); }
        std::vector<Added>::const_iterator begin() const { return lines.begin(); }
        std::vector<Added>::const_iterator end() const { return lines.end(); }

    private:
        std::vector<Added> lines;
        std::unordered_map<std::string, std::vector<std::size_t>, NameHash, NameEqual> byKey;
    };
    struct NewBlock {
        std::string header;
        AddedLines lines;
        bool removed = false;
    };
    using Index =
        std::unordered_map<std::string_view, std::vector<std::size_t>, NameHash, NameEqual>;

    // Reading.

    // The line end of a line that ends with a line feed: 2 for CR LF, else 1.
    static std::size_t endOf(const char* data, std::size_t size) {
        return size >= 2 && data[size - 2] == '\r' ? 2 : 1;
    }

    // Moves the unread part of the buffer (a line begun) to its start.
    void compact() {
        flushRun();
        std::memmove(buffer.get(), buffer.get() + pos, limit - pos);
        limit -= pos;
        end = limit;
        pos = 0;
    }

    // Appends what the file gives next, up to a read's size; the text ends at the file's end
    // or at a Ctrl-Z, whose bytes with all after it wait at the end of the buffer.
    void fill() {
        std::size_t want = std::min(readSize, capacity - end);
        std::size_t from = end;
        while (want > 0) {
            std::ptrdiff_t got = source(buffer.get() + end, want);
            if (got < 0) {
                outcome.readFailed = true;
                stopped = true;
                return;
            }
            if (got == 0) {
                textEnded = true;
                break;
            }
            end += static_cast<std::size_t>(got);
            want -= static_cast<std::size_t>(got);
        }
        limit = end;
        if (const void* z = std::memchr(buffer.get() + from, ctrlZ, end - from)) {
            limit = static_cast<std::size_t>(static_cast<const char*>(z) - buffer.get());
            textEnded = true;
        }
    }

    // The text of a line's bytes, as a lookup reads it: without its CRs (the one of its CR LF
    // is not among the bytes).
    std::string_view textOf(const char* content, std::size_t size, std::string& into) const {
        if (std::memchr(content, '\r', size) == nullptr)
            return std::string_view(content, size);
        into.clear();
        for (std::size_t i = 0; i < size; ++i)
            if (content[i] != '\r')
                into += content[i];
        return into;
    }

    // Where no edit looks at a block's key lines, only a header can matter: the whole lines
    // before the next line that begins with "[" (after blanks), or before the last line feed
    // read when none does, go on as they stand in one run.
    void passToHeader() {
        const char* data = buffer.get();
        const char* from = data + pos;
        const char* stop = data + limit;
        const char* to = nullptr; // the end of the lines passed
        for (const char* at = from; at < stop;) {
            const void* found = std::memchr(at, '[', static_cast<std::size_t>(stop - at));
            if (found == nullptr)
                break;
            const char* bracket = static_cast<const char*>(found);
            const char* start = bracket;
            while (start > from && start[-1] != '\n' && isSpace(start[-1]))
                --start;
            if (start == from || start[-1] == '\n') {
                to = start;
                break;
            }
            at = bracket + 1;
        }
        if (to == nullptr) {
            to = stop;
            while (to > from && to[-1] != '\n')
                --to;
        }
        if (to == from)
            return;
        if (!conventionKnown) {
            const char* feed = static_cast<const char*>(std::memchr(from, '\n', to - from));
            convention = endText(endOf(from, static_cast<std::size_t>(feed - from) + 1));
            conventionKnown = true;
        }
        hadText = true;
        endedLine = true;
        auto size = static_cast<std::size_t>(to - from);
        kept(from, size, endOf(from, size));
        pos += size;
    }

    // A line longer than the buffer's part for it: held whole when an edit may want it, else
    // copied through.
    void longOne() {
        const char* at = buffer.get() + pos;
        std::size_t rest = limit - pos;
        if (mayBeWanted(at, rest))
            holdLong(at, rest);
        else
            copyLong(at, rest);
    }

    // The next block of a long line read into the buffer, feed its first line feed (null where
    // it holds none); false once the pass has stopped.
    bool nextBlock(const char*& feed) {
        compact();
        fill();
        if (stopped)
            return false;
        feed = static_cast<const char*>(std::memchr(buffer.get(), '\n', limit));
        return true;
    }

    // The long line, from its first rest bytes at at, held whole and then decided as a line.
    void holdLong(const char* at, std::size_t rest) {
        held.assign(at, rest);
        pos = limit;
        for (const char* feed = nullptr; nextBlock(feed);) {
            const char* data = buffer.get();
            if (feed != nullptr) {
                std::size_t size = static_cast<std::size_t>(feed - data) + 1;
                held.append(data, size);
                pos = size;
                line(held.data(), held.size(), endOf(held.data(), held.size()));
                flushRun();
                return;
            }
            held.append(data, limit);
            pos = limit;
            if (textEnded) {
                lastSegment(held.data(), held.size());
                flushRun();
                return;
            }
        }
    }

    // The long line copied through as it is read; a CR that ends a block waits to tell a CR LF.
    void copyLong(const char* at, std::size_t rest) {
        flushRun();
        hadText = true;
        bool heldCr = false;
        auto through = [&](const char* data, std::size_t size) {
            if (size == 0 || dropping())
                return;
            if (heldCr)
                out("\r", 1);
            heldCr = data[size - 1] == '\r';
            out(data, size - (heldCr ? 1 : 0));
        };
        through(at, rest);
        pos = limit;
        for (const char* feed = nullptr; nextBlock(feed);) {
            const char* data = buffer.get();
            if (feed != nullptr) {
                std::size_t size = static_cast<std::size_t>(feed - data);
                bool crlf = heldCr;
                if (size > 0 && !dropping()) {
                    crlf = data[size - 1] == '\r';
                    if (heldCr)
                        out("\r", 1);
                    out(data, size - (crlf ? 1 : 0));
                }
                heldCr = false;
                pos = size + 1;
                if (!dropping())
                    lineEnd(crlf ? "\r\n" : "\n");
                if (!conventionKnown) {
                    convention = crlf ? "\r\n" : "\n";
                    conventionKnown = true;
                }
                endedLine = true;
                return;
            }
            through(data, limit);
            pos = limit;
            if (textEnded) {
                endedLine = false;
                trailingCrs += heldCr ? 1 : 0;
                if (!dropping())
                    atLineStart = false;
                return;
            }
        }
    }

    // Whether an edit may want a line that begins with these bytes: a header, a line of a key
    // an edit in the scope looks for, or one whose start does not tell.
    bool mayBeWanted(const char* data, std::size_t size) {
        std::string_view text = significant(textOf(data, size, scratch), false);
        if (text.empty() || text[0] == '[')
            return true;
        if (isComment(text) || here.empty())
            return false;
        if (!prefix) {
            std::size_t equals = text.find('=');
            if (equals == std::string_view::npos)
                return true;
            return keyIndex.count(trimmed(text.substr(0, equals))) != 0;
        }
        for (std::size_t i : here) {
            std::string_view key = keyOf(i);
            if (text.size() < key.size() || startsNoCase(text, key))
                return true;
        }
        return false;
    }

    // The bytes after the last line feed, up to the text's end: a last line without line end,
    // and the CRs that end the data, which stay at its very end, after any line added.
    void lastSegment(const char* data, std::size_t size) {
        while (size > 0 && data[size - 1] == '\r') {
            ++trailingCrs;
            --size;
        }
        if (size > 0)
            line(data, size, 0);
    }

    // Writing. A line end waits until more follows, so that the last one can be left out.

    void flushPending() {
        if (pendingSize != 0)
            sink(pending, pendingSize);
        pendingSize = 0;
    }
    void out(const char* data, std::size_t size) {
        if (size == 0)
            return;
        flushPending();
        sink(data, size);
    }
    void out(std::string_view text) {
        flushRun();
        out(text.data(), text.size());
    }
    // Ends the line just written with the line end given (none for a last line without one).
    void lineEnd(std::string_view ending) {
        flushRun();
        flushPending();
        std::memcpy(pending, ending.data(), ending.size());
        pendingSize = ending.size();
        atLineStart = !ending.empty();
    }
    static std::string_view endText(std::size_t endLength) {
        return endLength == 2 ? "\r\n" : endLength == 1 ? "\n" : "";
    }
    // A line as it was read: it joins the run of such lines that it follows.
    void kept(const char* data, std::size_t size, std::size_t endLength) {
        if (dropping())
            return;
        if (runFrom == nullptr || data != runTo) {
            flushRun();
            runFrom = data;
        }
        runTo = data + size;
        runEnd = endLength;
    }
    void flushRun() {
        if (runFrom == nullptr)
            return;
        const char* from = runFrom;
        runFrom = nullptr;
        out(from, static_cast<std::size_t>(runTo - from) - runEnd);
        flushPending();
        std::memcpy(pending, runTo - runEnd, runEnd);
        pendingSize = runEnd;
        atLineStart = runEnd != 0;
    }
    // A line of the edits' own at the end of a section.
    void addLine(std::string_view text) {
        changed();
        if (!atLineStart)
            lineEnd(convention);
        out(text);
        lineEnd(convention);
    }

    // The edits.

    // Marks the bytes about to be handed on as the first that differ from the file's, unless
    // some did before.
    void changed() {
        if (!outcome.changed && changing != nullptr && *changing)
            (*changing)();
        outcome.changed = true;
    }
    // Whether the current block goes, its header and every line: a removal of its section.
    bool dropping() const { return firstRemover != npos; }
    std::string_view keyOf(std::size_t i) const { return edits[i].key; }
    bool visible(std::size_t i) const { return i < firstRemover; }
    bool inScope(std::size_t i) const {
        return edits[i].section ? states[i].block == blockNo : visible(i);
    }
    bool isKey(std::string_view text, std::string_view key) const {
        return keyLineIs(text, key, prefix);
    }

    // The edits that may act in the current block, in order, and (exact rule) by key.
    void indexHere() {
        here.clear();
        std::merge(scopedHere.begin(), scopedHere.end(), wholeWaiting.begin(), wholeWaiting.end(),
                   std::back_inserter(here));
        here.erase(
            std::remove_if(here.begin(), here.end(),
                           [&](std::size_t i) { return !inScope(i) || !keyed(edits[i].kind); }),
            here.end());
        // (A map emptied by clear keeps its buckets, which every later clear would go over.)
        if (!keyIndex.empty())
            keyIndex = Index();
        if (prefix)
            return;
        for (std::size_t i : here) {
            keyIndex[edits[i].key].push_back(i);
            if (edits[i].kind == Kind::renameKey && !sameNoCase(edits[i].key, edits[i].value))
                keyIndex[edits[i].value].push_back(i);
        }
    }

    // One line, its line feed included (endLength of it its line end, 0 for a last line
    // without one).
    void line(const char* data, std::size_t size, std::size_t endLength) {
        if (endLength != 0 && !conventionKnown) {
            convention = endText(endLength);
            conventionKnown = true;
        }
        hadText = true;
        endedLine = endLength != 0;
        std::size_t contentSize = size - endLength;
        std::size_t at = 0;
        while (at < contentSize && isSpace(data[at]))
            ++at;
        bool header = at < contentSize && data[at] == '[';
        if (!header && (here.empty() || planning)) {
            kept(data, size, endLength);
            return;
        }
        std::string_view text = significant(textOf(data, contentSize, scratch), false);
        if (header)
            headerLine(data, size, endLength, text);
        else
            keyLine(data, size, endLength, text);
    }

    void keyLine(const char* data, std::size_t size, std::size_t endLength, std::string_view text) {
        if (text.empty() || isComment(text)) {
            kept(data, size, endLength);
            return;
        }
        const std::vector<std::size_t>* candidates = &here;
        if (!prefix) {
            auto key = exactKey(text);
            auto found = key ? keyIndex.find(*key) : keyIndex.end();
            if (found == keyIndex.end()) {
                kept(data, size, endLength);
                return;
            }
            candidates = &found->second;
        }
        std::string_view current = text;
        bool removed = false;
        bool replaced = false;
        for (std::size_t i : *candidates) {
            const Edit& e = edits[i];
            State& s = states[i];
            if (s.resolved && e.kind != Kind::renameKey)
                continue;
            if (e.kind == Kind::renameKey) {
                renameKeyLine(i, data, size, endLength, text);
                return;
            }
            if (!isKey(current, e.key))
                continue;
            if (sets(e.kind)) {
                s.resolved = true;
                if (valueOf(current) != e.value) {
                    replacement = keyLineOf(e.key, e.value);
                    current = replacement;
                    replaced = true;
                }
            } else {
                s.resolved = e.kind == Kind::remove;
                removed = true;
                break;
            }
        }
        if (removed) {
            changed();
            return;
        }
        // (Sets that end where the line began, its bytes as they were, leave it as it is.)
        if (!replaced || current == std::string_view(data, size - endLength)) {
            kept(data, size, endLength);
            return;
        }
        changed();
        if (dropping())
            return;
        out(current);
        lineEnd(endText(endLength));
    }

    // A line of a key in the scope of a rename of a key (the batch's only edit).
    void renameKeyLine(std::size_t i, const char* data, std::size_t size, std::size_t endLength,
                       std::string_view text) {
        const Edit& e = edits[i];
        State& s = states[i];
        std::string_view from = e.key;
        std::string_view to = e.value;
        bool isFrom = isKey(text, from);
        bool isTo = isKey(text, to);
        if (!s.resolved && isFrom) {
            s.resolved = true;
            if (firstTo == FirstTo::other)
                collision = true;
            if (isTo && firstTo == FirstTo::none)
                firstTo = FirstTo::renamed;
            renamedKey(i, data, size, endLength, text);
            return;
        }
        if (isTo && firstTo == FirstTo::none) {
            firstTo = FirstTo::other;
            collision = collision || s.resolved;
        }
        kept(data, size, endLength);
    }

    // Writes the line with its key's bytes renamed, the rest as it was.
    void renamedKey(std::size_t i, const char* data, std::size_t size, std::size_t endLength,
                    std::string_view text) {
        const Edit& e = edits[i];
        std::string_view to = e.value;
        std::string_view name = text.substr(0, text.find('='));
        while (!name.empty() && isSpace(name.back()))
            name.remove_suffix(1);
        // The line as a lookup reads it after the rename: it must give the new key and the
        // value it gave, as the file's first line too.
        std::string_view whole = textOf(data, size - endLength, renameScratch);
        std::size_t start = whole.size() - text.size();
        std::string back(whole.substr(0, start));
        back.append(to).append(whole.substr(start + name.size()));
        std::string_view value = valueOf(text);
        for (bool firstLine : {false, true}) {
            std::string_view read = significant(back, firstLine);
            std::optional<std::string_view> key = exactKey(read);
            if (to.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos ||
                !key || *key != to || to.empty() || valueOf(read) != value)
                unreadable = true;
        }
        // The name's bytes in the line: from its first byte that is no blank, as many bytes
        // of text as it has (CRs in it are none).
        std::size_t keyAt = 0;
        while (isSpace(data[keyAt]))
            ++keyAt;
        std::size_t keyEnd = keyAt;
        for (std::size_t n = 0; n < name.size(); ++keyEnd)
            if (data[keyEnd] != '\r')
                ++n;
        std::string renamed(data, keyAt);
        renamed.append(to).append(data + keyEnd, size - endLength - keyEnd);
        if (renamed.size() + endLength != size ||
            std::memcmp(renamed.data(), data, renamed.size()) != 0)
            changed();
        out(renamed);
        lineEnd(endText(endLength));
    }

    void headerLine(const char* data, std::size_t size, std::size_t endLength,
                    std::string_view text) {
        endBlock();
        if (stopped)
            return;
        ++blockNo;
        firstRemover = npos;
        for (std::size_t r : removers)
            if (headerIs(text, *edits[r].section, prefix)) {
                firstRemover = r;
                break;
            }
        scopedHere.clear();
        auto take = [&](std::size_t i) {
            if (states[i].block == npos && !states[i].resolved && visible(i) &&
                headerIs(text, *edits[i].section, prefix)) {
                states[i].block = blockNo;
                scopedHere.push_back(i);
            }
        };
        if (prefix) {
            for (std::size_t i : sectioned)
                take(i);
        } else if (auto name = exactSection(text)) {
            if (auto found = bySection.find(*name); found != bySection.end())
                for (std::size_t i : found->second)
                    take(i);
        }
        wholeWaiting.erase(std::remove_if(wholeWaiting.begin(), wholeWaiting.end(),
                                          [&](std::size_t i) {
                                              return states[i].resolved &&
                                                     edits[i].kind != Kind::removeAll;
                                          }),
                           wholeWaiting.end());
        indexHere();
        if (planning) {
            onHeader();
            return;
        }
        if (firstRemover != npos) {
            changed();
            return;
        }
        if (renaming != npos)
            renameHeader(data, size, endLength, text);
        else
            kept(data, size, endLength);
    }

    // A header under a rename of a section (the batch's only edit): renamed when it is the
    // section's, the text between its "[" and its first "]" replaced.
    void renameHeader(const char* data, std::size_t size, std::size_t endLength,
                      std::string_view text) {
        const Edit& e = edits[renaming];
        if (!headerIs(text, *e.section, prefix)) {
            collision = collision || headerIs(text, e.value, prefix);
            kept(data, size, endLength);
            return;
        }
        states[renaming].resolved = true;
        std::string_view bytes(data, size - endLength);
        std::size_t open = bytes.find('[');
        std::size_t close = bytes.find(']', open);
        std::string renamed(bytes.substr(0, open + 1));
        renamed.append(e.value).append(bytes.substr(close));
        if (renamed != bytes)
            changed();
        out(renamed);
        lineEnd(endText(endLength));
    }

    // The edit on the lines added to one block: whether it found a line of its key there.
    bool actOnAdded(std::size_t i, AddedLines& lines) {
        const Edit& e = edits[i];
        bool found = false;
        // Whether the edit is done with the line, which it found.
        auto act = [&](Added& a) {
            if (a.removed || !isKey(significant(a.text, false), e.key))
                return false;
            found = true;
            if (sets(e.kind)) {
                if (valueOf(significant(a.text, false)) != e.value)
                    a.text = keyLineOf(e.key, e.value);
                return true;
            }
            a.removed = true;
            return e.kind == Kind::remove;
        };
        if (prefix) {
            for (Added& a : lines)
                if (act(a))
                    return true;
        } else if (const std::vector<std::size_t>* places = lines.of(e.key)) {
            for (std::size_t place : *places)
                if (act(lines[place]))
                    return true;
        }
        return found;
    }

    // A set that finds no line of its key adds one; a set of a key that must be there stops
    // the pass instead.
    void addTo(std::size_t i, AddedLines& lines) {
        if (edits[i].kind == Kind::setExisting) {
            unmet(i);
            return;
        }
        lines.push(keyLineOf(edits[i].key, edits[i].value), edits[i].key);
    }

    void unmet(std::size_t i) {
        if (!outcome.unmet)
            outcome.unmet = i;
        stopped = true;
    }

    // The end of a block the file goes on after: the edits of its scope that found no line
    // look among the lines added to it, and those lines are written.
    void endBlock() {
        if (planning)
            return;
        for (std::size_t i : here) {
            const Edit& e = edits[i];
            State& s = states[i];
            if (s.resolved && e.kind != Kind::removeAll)
                continue;
            if (e.kind == Kind::renameKey) {
                if (!s.resolved)
                    unmet(i);
                continue;
            }
            if (!e.section) {
                if (actOnAdded(i, added) && e.kind != Kind::removeAll)
                    s.resolved = true;
                else if (sets(e.kind) && targets[i] == blockNo)
                    addTo(i, added);
                s.resolved = s.resolved || targets[i] == blockNo;
                if (stopped)
                    return;
                continue;
            }
            if (!actOnAdded(i, added) && sets(e.kind))
                addTo(i, added);
            s.resolved = true;
            if (stopped)
                return;
        }
        if (firstRemover == npos)
            for (const Added& a : added)
                if (!a.removed)
                    addLine(a.text);
        added.clear();
    }

    // The end of the text: the edits still open act in order on the lines added to the last
    // block and on the sections added, which are then written.
    void finish() {
        for (std::size_t i = 0; i < edits.size() && !stopped; ++i) {
            const Edit& e = edits[i];
            State& s = states[i];
            if (e.kind == Kind::removeSection) {
                if (i == firstRemover)
                    for (Added& a : added)
                        a.removed = true;
                if (!e.section->empty())
                    for (NewBlock& b : newBlocks)
                        if (!b.removed && headerIs(b.header, *e.section, prefix))
                            b.removed = true;
                continue;
            }
            if (e.kind == Kind::renameSection || e.kind == Kind::renameKey) {
                if (!s.resolved)
                    unmet(i);
                continue;
            }
            if (s.resolved && e.kind != Kind::removeAll)
                continue;
            s.resolved = true;
            if (e.section && s.block == blockNo) {
                if (!actOnAdded(i, added) && sets(e.kind))
                    addTo(i, added);
            } else if (e.section) {
                auto b = std::find_if(newBlocks.begin(), newBlocks.end(), [&](const NewBlock& n) {
                    return !n.removed && headerIs(n.header, *e.section, prefix);
                });
                if (b == newBlocks.end() && sets(e.kind)) {
                    newBlocks.push_back({headerOf(*e.section), {}, false});
                    b = newBlocks.end() - 1;
                }
                if (b != newBlocks.end() && !actOnAdded(i, b->lines) && sets(e.kind))
                    addTo(i, b->lines);
            } else {
                bool found = actOnAdded(i, added);
                for (NewBlock& b : newBlocks)
                    if (!b.removed && (!found || e.kind == Kind::removeAll))
                        found = actOnAdded(i, b.lines) || found;
                if (!found && sets(e.kind)) {
                    auto last = std::find_if(newBlocks.rbegin(), newBlocks.rend(),
                                             [](const NewBlock& n) { return !n.removed; });
                    addTo(i, last != newBlocks.rend() ? last->lines : added);
                }
            }
        }
        if (stopped)
            return;
        if (renaming != npos && collision) {
            const Edit& e = edits[renaming];
            refuse("section " + quoted(*e.section) + " as " + quoted(e.value) +
                   ", a name another section bears");
            return;
        }
        for (std::size_t i = 0; i < edits.size(); ++i)
            if (edits[i].kind == Kind::renameKey) {
                if (collision)
                    refuse("key " + quoted(edits[i].key) + " as " + quoted(edits[i].value) +
                           ", a name another key of the section bears");
                else if (unreadable)
                    refuse("key " + quoted(edits[i].key) + " as " + quoted(edits[i].value) +
                           ", which would not read back as that key");
                if (stopped)
                    return;
            }
        for (const Added& a : added)
            if (!a.removed)
                addLine(a.text);
        for (const NewBlock& b : newBlocks) {
            if (b.removed)
                continue;
            addLine(b.header);
            for (const Added& a : b.lines)
                if (!a.removed)
                    addLine(a.text);
        }
        // The data ends with a line end exactly when its text did (or had none).
        if (endedLine || !hadText)
            flushPending();
        pendingSize = 0;
        if (trailingCrs != 0) {
            std::string crs(std::min(trailingCrs, readSize), '\r');
            for (std::size_t left = trailingCrs; left > 0; left -= std::min(left, crs.size()))
                sink(crs.data(), std::min(left, crs.size()));
        }
    }

    void refuse(std::string why) {
        outcome.refusal = std::move(why);
        stopped = true;
    }

    // The Ctrl-Z and everything after it, as they were.
    void copyTail() {
        if (limit == end)
            return;
        sink(buffer.get() + limit, end - limit);
        for (;;) {
            std::ptrdiff_t got = source(buffer.get(), readSize);
            if (got < 0) {
                outcome.readFailed = true;
                return;
            }
            if (got == 0)
                return;
            sink(buffer.get(), static_cast<std::size_t>(got));
        }
    }

    const std::vector<Edit>& edits;
    const bool prefix;
    bool planning = false;          // reading the headers for planTargets: nothing is written
    std::function<void()> onHeader; // while planning, at each header
    const Source& source;
    const Sink& sink;
    const std::function<void()>* changing; // see run
    StreamedOutcome outcome;
    bool stopped = false;

    std::vector<State> states;
    std::vector<std::size_t> targets;      // see the constructor
    std::vector<std::size_t> removers;     // the removals of sections, in order
    std::vector<std::size_t> sectioned;    // the keyed edits of a named section
    Index bySection;                       // the same by section, with the exact rule
    std::vector<std::size_t> wholeWaiting; // the keyed edits of the whole file still open
    std::vector<std::size_t> scopedHere;   // the sectioned edits whose scope is this block
    std::vector<std::size_t> here;         // the keyed edits that may act in this block
    Index keyIndex;                        // here by key, with the exact rule
    std::size_t renaming = npos;           // the rename of a section
    // For a rename of a key: whether the first line of the new name in the scope is the line
    // renamed or another; whether another section or key bears the new name; whether the line
    // renamed would read back otherwise.
    enum class FirstTo { none, renamed, other } firstTo = FirstTo::none;
    bool collision = false;
    bool unreadable = false;

    std::size_t blockNo = 0;         // the current block: 0 above the first header
    std::size_t firstRemover = npos; // the first removal of the current block's section
    AddedLines added;                // the lines edits added to the current block
    std::vector<NewBlock> newBlocks; // the sections edits added at the end

    std::unique_ptr<char[]> buffer;
    std::size_t pos = 0;   // the next line's start
    std::size_t limit = 0; // the end of the text read so far
    std::size_t end = 0;   // the end of the bytes read (a Ctrl-Z and more may follow limit)
    bool textEnded = false;
    std::string held;    // a long line held whole
    std::string scratch; // a line's text without its lone CRs
    std::string replacement;
    std::string renameScratch;

    std::string convention; // the line end of the lines added
    bool conventionKnown = false;
    bool hadText = false;  // some text follows the mark
    bool endedLine = true; // the last line had a line end
    std::size_t trailingCrs = 0;
    const char* runFrom = nullptr; // lines as read, not yet written, up to runTo
    const char* runTo = nullptr;
    std::size_t runEnd = 0; // the line end of the run's last line
    char pending[2] = {};
    std::size_t pendingSize = 0;
    bool atLineStart = true;
};

StreamedOutcome StreamedEdit::run(const Source& read, const Sink& write,
                                  const std::function<bool()>& rewind,
                                  const std::function<void()>& changing) {
    // A set without a section adds its line to the last block left at its time, which a
    // removal of a section before it can make a block the file goes on after: the headers are
    // read first to tell which.
    bool planned = false;
    for (std::size_t i = 0; i < edits_.size() && !planned; ++i) {
        const IniFile::Edits::Edit& e = edits_[i];
        if (e.section || !sets(e.kind))
            continue;
        for (std::size_t r = 0; r < i && !planned; ++r)
            planned = edits_[r].kind == Kind::removeSection;
    }
    if (!planned)
        return Pass(*this, read, write, {}, &changing).run();
    Sink none = [](const char*, std::size_t) {};
    Pass planning(*this, read, none);
    std::vector<std::size_t> plan = planning.planTargets();
    if (planning.readFailed() || !rewind()) {
        StreamedOutcome failed;
        failed.readFailed = true;
        return failed;
    }
    return Pass(*this, read, write, std::move(plan), &changing).run();
}

} // namespace vorlex::profile_detail
