// Edit: the list of changes, their application to a profile's bytes line by line, and the
// commit that puts the result in place under the writers' lock.
#include <algorithm>
#include <chrono>
#include <deque>

#include "platform/replace.h"
#include "platform/text.h"
#include "profile_internal.h"
#include "unified_diff.h"

namespace vorlex {

namespace profile_detail {

namespace {

// The profile's lines as the changes see them: each line's bytes without its line end, kept
// unless a change removes or replaces it; the lines before the first header and those after
// each header form blocks, to which changes add lines at their end and new blocks at the end.
class EditedText {
public:
    EditedText(std::string_view bytes, bool prefixMatching) : prefix(prefixMatching) {
        std::size_t stop = bytes.find(ctrlZ);
        region = bytes.substr(0, stop);
        if (stop != std::string_view::npos)
            tail = bytes.substr(stop);
        if (region.substr(0, byteOrderMark.size()) == byteOrderMark)
            mark = byteOrderMark;
        blocks.push_back(Block{none, {}});
        for (std::size_t pos = mark.size(); pos < region.size();) {
            std::size_t lf = region.find('\n', pos);
            std::size_t end = lf == std::string_view::npos ? region.size() : lf;
            std::string_view ending;
            if (lf != std::string_view::npos) {
                bool crlf = end > pos && region[end - 1] == '\r';
                ending = region.substr(crlf ? end - 1 : end, crlf ? 2 : 1);
                end -= crlf ? 1 : 0;
            }
            Line line{region.substr(pos, end - pos), ending, {}, false, false};
            line.read = readable(line.bytes);
            auto index = static_cast<std::uint32_t>(lines.size());
            lines.push_back(line);
            std::string_view text = significant(line.read, false);
            if (!text.empty() && text[0] == '[')
                blocks.push_back(Block{index, {}});
            else
                blocks.back().lines.push_back(index);
            pos = lf == std::string_view::npos ? region.size() : lf + 1;
        }
        std::size_t lf = region.find('\n');
        if (lf != std::string_view::npos)
            convention = lf > 0 && region[lf - 1] == '\r' ? "\r\n" : "\n";
        else
            convention = platform::nativeLineEnd;
    }

    void apply(const Edit::Change& change) {
        switch (change.kind) {
        case Edit::Change::Kind::set:
            set(change.section, change.key, change.value);
            break;
        case Edit::Change::Kind::remove:
            remove(change.section, change.key);
            break;
        case Edit::Change::Kind::setInFile:
            setInFile(change.key, change.value);
            break;
        case Edit::Change::Kind::removeInFile:
            if (Place place = findInFile(change.key); place.line != npos)
                lines[place.line].removed = true;
            break;
        case Edit::Change::Kind::removeSection:
            removeSection(change.section);
            break;
        case Edit::Change::Kind::renameSection:
            renameSection(change.section, change.key);
            break;
        case Edit::Change::Kind::renameKey:
            renameKey(change.section, change.key, change.value);
            break;
        }
    }

    // The bytes after the changes: each kept line with its own line end, each added one with
    // the file's; the text ends with a line end exactly when it did, and whatever followed a
    // Ctrl-Z follows it still.
    std::string render() const {
        std::string out;
        out.reserve(region.size() + tail.size() + 256);
        out += mark;
        std::string_view pending;
        bool atLineStart = true;
        auto put = [&](const Line& line) {
            if (line.removed) {
                if (!line.ending.empty() && !atLineStart) {
                    out += pending;
                    pending = line.ending;
                    atLineStart = true;
                }
                return;
            }
            std::string_view ending = line.ending;
            if (line.added) {
                if (!atLineStart) {
                    out += pending;
                    pending = convention;
                }
                if (ending.empty())
                    ending = convention;
            }
            out += pending;
            out += line.bytes;
            pending = ending;
            atLineStart = !ending.empty();
        };
        for (const Block& block : blocks) {
            if (block.header != none)
                put(lines[block.header]);
            for (std::uint32_t l : block.lines)
                put(lines[l]);
        }
        bool hadLines = region.size() > mark.size();
        if (!hadLines || region.back() == '\n')
            out += pending;
        out += tail;
        return out;
    }

private:
    static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
    struct Line {
        std::string_view bytes;  // as in the file (or as a change wrote it), no line end
        std::string_view ending; // "", "\n" or "\r\n"
        std::string_view read;   // as lookups read it: without the CRs that end no line
        bool removed;
        bool added; // written by a change
    };
    struct Block {
        std::uint32_t header; // none for the lines above the first header
        std::vector<std::uint32_t> lines;
        bool removed = false;
    };

    std::string_view readable(std::string_view bytes) {
        if (bytes.find('\r') == std::string_view::npos)
            return bytes;
        std::string& kept = written.emplace_back();
        for (char c : bytes)
            if (c != '\r')
                kept += c;
        return kept;
    }
    std::string_view keep(std::string text) { return written.emplace_back(std::move(text)); }

    std::string_view headerText(const Block& block) const {
        return significant(lines[block.header].read, false);
    }
    std::size_t findBlock(std::string_view section) const {
        if (section.empty())
            return 0;
        for (std::size_t b = 1; b < blocks.size(); ++b)
            if (!blocks[b].removed && headerIs(headerText(blocks[b]), section, prefix))
                return b;
        return npos;
    }
    std::size_t findKey(std::size_t b, std::string_view key) const {
        for (std::uint32_t l : blocks[b].lines)
            if (!lines[l].removed && keyLineIs(significant(lines[l].read, false), key, prefix))
                return l;
        return npos;
    }
    std::uint32_t addLine(std::string_view text) {
        lines.push_back(Line{text, {}, text, false, true});
        return static_cast<std::uint32_t>(lines.size() - 1);
    }

    void set(std::string_view section, std::string_view key, std::string_view value) {
        std::size_t b = findBlock(section);
        if (b == npos) {
            blocks.push_back(Block{addLine(keep(headerOf(section))), {}});
            b = blocks.size() - 1;
        }
        put(b, findKey(b, key), key, value);
    }

    // The first line of the key under any header, in file order.
    struct Place {
        std::size_t block;
        std::size_t line;
    };
    Place findInFile(std::string_view key) const {
        for (std::size_t b = 0; b < blocks.size(); ++b)
            if (b == 0 || !blocks[b].removed)
                if (std::size_t l = findKey(b, key); l != npos)
                    return {b, l};
        return {npos, npos};
    }

    // A key the file lacks goes after the file's last line, in whatever block that is.
    void setInFile(std::string_view key, std::string_view value) {
        Place place = findInFile(key);
        if (place.line == npos) {
            place.block = 0;
            for (std::size_t b = blocks.size(); b-- > 1;)
                if (!blocks[b].removed) {
                    place.block = b;
                    break;
                }
        }
        put(place.block, place.line, key, value);
    }

    // Writes the key line in block b: in place of line l, or added at the block's end for npos.
    void put(std::size_t b, std::size_t l, std::string_view key, std::string_view value) {
        std::string text = keyLineOf(key, value);
        if (l == npos) {
            blocks[b].lines.push_back(addLine(keep(std::move(text))));
        } else if (valueOf(significant(lines[l].read, false)) != value) {
            std::string_view kept = keep(std::move(text));
            lines[l].bytes = lines[l].read = kept;
            lines[l].added = true;
        }
    }

    void remove(std::string_view section, std::string_view key) {
        std::size_t b = findBlock(section);
        if (b == npos)
            return;
        if (std::size_t l = findKey(b, key); l != npos)
            lines[l].removed = true;
    }

    void removeSection(std::string_view section) {
        if (section.empty())
            return;
        for (std::size_t b = findBlock(section); b != npos; b = findBlock(section)) {
            blocks[b].removed = true;
            lines[blocks[b].header].removed = true;
            for (std::uint32_t l : blocks[b].lines)
                lines[l].removed = true;
        }
    }

    void renameSection(std::string_view from, std::string_view to) {
        std::vector<std::size_t> renamed;
        for (std::size_t b = 1; b < blocks.size(); ++b)
            if (!blocks[b].removed && headerIs(headerText(blocks[b]), from, prefix))
                renamed.push_back(b);
        if (renamed.empty())
            return;
        for (std::size_t b = 1; b < blocks.size(); ++b)
            if (!blocks[b].removed && headerIs(headerText(blocks[b]), to, prefix) &&
                std::find(renamed.begin(), renamed.end(), b) == renamed.end())
                throwUnstorable(file, "section " + quoted(from) + " as " + quoted(to) +
                                          ", a name another section bears");
        for (std::size_t b : renamed) {
            Line& header = lines[blocks[b].header];
            std::string_view bytes = header.read;
            std::size_t open = bytes.find('[');
            std::size_t close = bytes.find(']', open);
            std::string text(bytes.substr(0, open + 1));
            text.append(to).append(bytes.substr(close));
            header.bytes = header.read = keep(std::move(text));
            header.added = true;
        }
    }

    void renameKey(std::string_view section, std::string_view from, std::string_view to) {
        std::size_t b = findBlock(section);
        if (b == npos)
            return;
        std::size_t l = findKey(b, from);
        if (l == npos)
            return;
        if (std::size_t other = findKey(b, to); other != npos && other != l)
            throwUnstorable(file, "key " + quoted(from) + " as " + quoted(to) +
                                      ", a name another key of the section bears");
        Line& line = lines[l];
        std::string_view read = line.read;
        std::string_view text = significant(read, false);
        std::size_t start = read.size() - text.size();
        std::string_view name = text.substr(0, text.find('='));
        while (!name.empty() && isSpace(name.back()))
            name.remove_suffix(1);
        std::string renamed(read.substr(0, start));
        renamed.append(to).append(read.substr(start + name.size()));
        // The line reads back as the new key with its value, as the file's first line too.
        std::string_view value = valueOf(text);
        for (bool firstLine : {false, true}) {
            std::string_view back = significant(renamed, firstLine);
            std::optional<std::string_view> key = exactKey(back);
            if (!breakIn(to).empty() || !key || *key != to || to.empty() || valueOf(back) != value)
                throwUnstorable(file, "key " + quoted(from) + " as " + quoted(to) +
                                          ", which would not read back as that key");
        }
        line.bytes = line.read = keep(std::move(renamed));
        line.added = true;
    }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

public:
    std::string file; // for the messages

private:
    bool prefix;
    std::string_view region; // the bytes before the first Ctrl-Z
    std::string_view tail;   // from it on
    std::string_view mark;
    std::string_view convention;
    std::vector<Line> lines;
    std::vector<Block> blocks;
    std::deque<std::string> written; // the texts changes wrote, which never move
};

} // namespace

std::optional<std::string> applyChanges(std::string_view text,
                                        const std::vector<Edit::Change>& changes, bool prefix,
                                        const std::string& file) {
    EditedText edited(text, prefix);
    edited.file = file;
    for (const Edit::Change& change : changes)
        edited.apply(change);
    std::string result = edited.render();
    if (result == text)
        return std::nullopt;
    return result;
}

} // namespace profile_detail

Edit& Edit::set(std::string_view section, std::string_view key, std::string_view value) {
    changes_.push_back(
        {Change::Kind::set, std::string(section), std::string(key), std::string(value)});
    return *this;
}

Edit& Edit::remove(std::string_view section, std::string_view key) {
    changes_.push_back({Change::Kind::remove, std::string(section), std::string(key), {}});
    return *this;
}

Edit& Edit::setInFile(std::string_view key, std::string_view value) {
    changes_.push_back({Change::Kind::setInFile, {}, std::string(key), std::string(value)});
    return *this;
}

Edit& Edit::removeInFile(std::string_view key) {
    changes_.push_back({Change::Kind::removeInFile, {}, std::string(key), {}});
    return *this;
}

Edit& Edit::removeSection(std::string_view section) {
    changes_.push_back({Change::Kind::removeSection, std::string(section), {}, {}});
    return *this;
}

Edit& Edit::renameSection(std::string_view from, std::string_view to) {
    changes_.push_back({Change::Kind::renameSection, std::string(from), std::string(to), {}});
    return *this;
}

Edit& Edit::renameKey(std::string_view section, std::string_view from, std::string_view to) {
    changes_.push_back(
        {Change::Kind::renameKey, std::string(section), std::string(from), std::string(to)});
    return *this;
}

bool Edit::commit() { return commitWith(nullptr); }

bool Edit::commit(CommitOptions& options) {
    options.changed = false;
    options.diff.clear();
    return commitWith(&options);
}

namespace {

// Tells the caller what the changes make of the text, when asked: a changed text (which
// differs from the old one in some byte) is compared for a diff only.
void describe(CommitOptions* options, std::string_view before,
              const std::optional<std::string>& after) {
    if (options == nullptr)
        return;
    if (!options->wantDiff) {
        options->changed = after.has_value();
        return;
    }
    profile_detail::TextSide old(before), fresh(after ? std::string_view(*after) : before);
    profile_detail::describeChange(old, fresh, *options);
}

} // namespace

bool Edit::commitWith(CommitOptions* options) {
    using namespace profile_detail;
    Snapshot& s = *snapshot_;
    notDurable_.clear();
    checkStorable(changes_, s.path);
    bool prefix = s.options.prefixMatching;
    bool dryRun = options != nullptr && options->dryRun;
    if (!s.fromFile) {
        std::string_view text(s.raw.get(), s.rawSize);
        std::optional<std::string> result = applyChanges(text, changes_, prefix, s.path);
        changes_.clear();
        describe(options, text, result);
        if (!result || dryRun)
            return result.has_value();
        Profile fresh = Profile::parse(*result, s.options);
        s = std::move(*fresh.snapshot_);
        return true;
    }
    // Under the writers' lock the file is read as it stands, so that no other writer's change
    // is lost.
    // The lock is the file's own, so a file to be created is created empty first; a dry run
    // creates nothing, and reads a missing file as empty without a lock.
    bool missing = false;
    if (platform::FileIdentity there; s.options.missingIsEmpty) {
        platform::Error absent = platform::identityOf(s.path.c_str(), there);
        missing = absent && absent.code() == platform::ErrorCode::notFound;
        platform::File created;
        platform::Error failed;
        if (missing && !dryRun &&
            (!created.open(s.path.c_str(), platform::File::forWrite | platform::File::create,
                           &failed) ||
             !created.close()))
            throwIo(s.path, "create the profile",
                    failed ? failed.systemCode() : created.lastError().systemCode(),
                    failed ? failed.message() : created.lastError().message());
    }
    // A file the rule of both classes refuses to write is refused here too, though the
    // replacement could rename a new file over it; a dry run is refused as the commit would be.
    platform::WriterLock lock;
    if (!(dryRun && missing)) {
        if (platform::Error failed = lock.acquire(s.path.c_str(), writerWait))
            throwIo(s.path, "lock the profile", failed.systemCode(), failed.message());
        if (platform::Error refused = writeRefusal(s.path.c_str()))
            throwIo(s.path, "write the profile", refused.systemCode(), refused.message());
    }
    std::size_t size = 0;
    platform::FileIdentity identity;
    std::unique_ptr<char[]> bytes = readFile(s.path, size, identity, s.options.missingIsEmpty);
    std::optional<std::string> result =
        applyChanges(std::string_view(bytes.get(), size), changes_, prefix, s.path);
    describe(options, std::string_view(bytes.get(), size), result);
    std::unique_ptr<Snapshot> fresh;
    // A dry run writes the temporary too, so that it meets what the rewrite would meet, and
    // then abandons it.
    platform::Replacement replacement;
    if (result) {
        if (platform::Error failed = replacement.begin(s.path.c_str()))
            throwIo(s.path, "write the profile", failed.systemCode(), failed.message());
        if (!replacement.file().writeAll(result->data(), result->size())) {
            platform::Error failed = replacement.file().lastError();
            replacement.abandon();
            throwIo(s.path, "write the profile", failed.systemCode(), failed.message());
        }
    }
    if (result && !dryRun) {
        platform::Error committed =
            replacement.commit(options != nullptr ? options->backupSuffix : std::string());
        if (committed && !replacement.replaced())
            throwIo(s.path, "write the profile", committed.systemCode(), committed.message());
        if (committed)
            notDurable_ = committed.message();
        if (platform::Error failed = platform::identityOf(s.path.c_str(), identity))
            identity = {}; // unknown: the next refresh reads the file again
        std::unique_ptr<char[]> written(new char[result->size() + 1]);
        std::copy(result->begin(), result->end(), written.get());
        fresh = makeSnapshot(std::move(written), result->size(), s.options);
    } else {
        fresh = makeSnapshot(std::move(bytes), size, s.options);
    }
    fresh->path = s.path;
    fresh->fromFile = true;
    fresh->identity = identity;
    s = std::move(*fresh);
    changes_.clear();
    return result.has_value();
}

} // namespace vorlex
