// The text of an EditedProfile after its edits, handed to a sink in runs: the lines as read
// go in one run of the text read for as long as they follow one another there, and a line end
// waits until more text follows, so that the last one can be left out.
#include "edited_profile.h"

using namespace vorlex::profile_detail;

// The state of one render as it goes through the blocks.
class EditedProfile::Rendering {
public:
    Rendering(const EditedProfile& edited, bool everyCrLf, LineEnd added, const Sink& to)
        : p(edited), allCrLf(everyCrLf), convention(added), sink(to) {}

    void run() {
        if (p.mark)
            sink(p.read.get(), markLength);
        const char* data = p.read.get();
        for (const Block& b : p.blocks) {
            if (!b.split) {
                block(data + b.from, data + b.to);
                continue;
            }
            if (b.header != none)
                put(p.lines[b.header]);
            for (std::uint32_t l = b.first; l < b.end; ++l)
                put(p.lines[l]);
            for (std::uint32_t l : b.added)
                put(p.lines[l]);
        }
        closeRun();
        bool hadLines = p.readSize > (p.mark ? markLength : 0);
        bool endedLine = hadLines && data[p.readSize - 1] == '\n';
        if (pendingLength != 0 && (allCrLf || !hadLines || endedLine))
            sink(pendingEnd, pendingLength);
    }

private:
    void setPending(LineEnd which) {
        pendingEnd = endText(which);
        pendingLength = which == LineEnd::crlf ? 2 : which == LineEnd::lf ? 1 : 0;
    }

    // Hands on the run of text as read, up to the line end of its last line.
    void closeRun() {
        if (runStart != nullptr && runStop != runStart)
            sink(runStart, static_cast<std::size_t>(runStop - runStart));
        runStart = nullptr;
    }

    // Text of the edits' own (or none), after the run and the line end that waits.
    void text(const char* data, std::size_t size) {
        closeRun();
        if (pendingLength != 0)
            sink(pendingEnd, pendingLength);
        setPending(LineEnd::none);
        if (size > 0)
            sink(data, size);
    }

    void end(LineEnd which) {
        if (which == LineEnd::none)
            return;
        text(nullptr, 0);
        setPending(which);
    }

    // Lines as read, from start to stop, their last one's line end being ending: they join the
    // run when they follow its last line end in the text read.
    void asRead(const char* start, const char* stop, LineEnd ending) {
        if (runStart == nullptr || start != runStop + pendingLength) {
            text(nullptr, 0);
            runStart = start;
        }
        runStop = stop;
        setPending(ending);
        pendingEnd = stop; // the same bytes, where the text read holds them
        atLineStart = ending != LineEnd::none;
    }

    void put(const Line& line) {
        LineEnd ending = line.end;
        if (!line.removed && !line.added && !(allCrLf && ending == LineEnd::lf)) {
            asRead(line.text, line.text + line.length, ending);
            return;
        }
        closeRun();
        if (line.removed) {
            if (ending != LineEnd::none && !atLineStart) {
                end(allCrLf ? LineEnd::crlf : ending);
                atLineStart = true;
            }
            return;
        }
        if (line.added) {
            if (!atLineStart)
                end(convention);
            if (ending == LineEnd::none)
                ending = convention;
        }
        if (allCrLf && ending != LineEnd::none)
            ending = LineEnd::crlf;
        text(line.text, line.length);
        end(ending);
        atLineStart = ending != LineEnd::none;
    }

    // The text of a block no edit looked into, from start to stop: as read, except that a line
    // feed without CR before it becomes CR LF when every line end is to be CR LF.
    void block(const char* start, const char* stop) {
        if (allCrLf) {
            for (;;) {
                auto rest = static_cast<std::size_t>(stop - start);
                std::size_t bare = firstBareLineFeed(start, rest);
                if (bare == rest)
                    break;
                closeRun();
                text(start, bare);
                end(LineEnd::crlf);
                atLineStart = true;
                start += bare + 1;
            }
        }
        if (start == stop)
            return;
        LineEnd ending = LineEnd::none;
        if (stop[-1] == '\n') {
            ending = stop - start >= 2 && stop[-2] == '\r' ? LineEnd::crlf : LineEnd::lf;
            stop -= ending == LineEnd::crlf ? 2 : 1;
        }
        asRead(start, stop, ending);
    }

    const EditedProfile& p;
    const bool allCrLf;
    const LineEnd convention;
    const Sink& sink;
    // The line end that waits for more text: its bytes (perhaps in the text read) and length.
    const char* pendingEnd = "";
    std::size_t pendingLength = 0;
    // Text as read, up to the line end of its last line (which is pendingEnd), not yet handed
    // on.
    const char* runStart = nullptr;
    const char* runStop = nullptr;
    bool atLineStart = true;
};

void EditedProfile::render(bool allCrLf, LineEnd convention, const Sink& sink) const {
    Rendering(*this, allCrLf, convention, sink).run();
}
