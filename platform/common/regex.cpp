// The search of a compiled expression: every path through the program at once, one byte of
// the text at a time, each step at most once a byte. Time is the text's length times the
// program's, memory the program's, whatever the pattern.
#include "platform/regex.h"

#include <cstdint>
#include <vector>

#include "regex_program.h"

namespace platform {

struct Regex::Native {
    detail::RegexProgram program;
};

Regex::Regex() = default;
Regex::~Regex() = default;
Regex::Regex(Regex&& other) noexcept = default;
Regex& Regex::operator=(Regex&& other) noexcept = default;

bool Regex::compile(std::string_view pattern, bool ignoreCase, std::string& reason) {
    native_.reset();
    auto compiled = std::make_unique<Native>();
    if (!detail::compileRegex(pattern, ignoreCase, compiled->program, reason))
        return false;
    native_ = std::move(compiled);
    return true;
}

namespace {

using detail::RegexAssertion;
using detail::RegexStep;

// The steps that the paths stand at, each once, in the order they came.
class StepSet {
public:
    explicit StepSet(std::size_t steps) : index_(steps), members_(steps) {}
    bool contains(std::uint32_t step) const {
        return index_[step] < size_ && members_[index_[step]] == step;
    }
    void insert(std::uint32_t step) {
        index_[step] = size_;
        members_[size_++] = step;
    }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    std::uint32_t operator[](std::size_t i) const { return members_[i]; }

private:
    std::vector<std::uint32_t> index_, members_;
    std::size_t size_ = 0;
};

class Search {
public:
    Search(const detail::RegexProgram& program, std::string_view text)
        : program_(program), text_(text), now_(program.steps.size()), next_(program.steps.size()) {}

    bool run() {
        for (std::size_t at = 0;; ++at) {
            if (follow(now_, 0, at)) // a path that begins here
                return true;
            if (at == text_.size())
                return false;
            const auto byte = static_cast<unsigned char>(text_[at]);
            next_.clear();
            for (std::size_t i = 0; i < now_.size(); ++i) {
                const RegexStep& step = program_.steps[now_[i]];
                if (step.kind == RegexStep::consume && program_.sets[step.set][byte] &&
                    follow(next_, now_[i] + 1, at + 1))
                    return true;
            }
            std::swap(now_, next_);
        }
    }

private:
    // Adds the steps that a path reaches from start at the offset at without consuming a byte;
    // true when one of them is the match.
    bool follow(StepSet& set, std::uint32_t start, std::size_t at) {
        pending_.assign(1, start);
        while (!pending_.empty()) {
            const std::uint32_t index = pending_.back();
            pending_.pop_back();
            if (set.contains(index))
                continue;
            set.insert(index);
            const RegexStep& step = program_.steps[index];
            switch (step.kind) {
            case RegexStep::match:
                return true;
            case RegexStep::jump:
                pending_.push_back(step.target);
                break;
            case RegexStep::split:
                pending_.push_back(step.target);
                pending_.push_back(index + 1);
                break;
            case RegexStep::check:
                if (holds(step.assertion, at))
                    pending_.push_back(index + 1);
                break;
            case RegexStep::consume:
                break;
            }
        }
        return false;
    }

    bool holds(RegexAssertion assertion, std::size_t at) const {
        const bool before =
            at > 0 && detail::regexWordByte(static_cast<unsigned char>(text_[at - 1]));
        const bool after =
            at < text_.size() && detail::regexWordByte(static_cast<unsigned char>(text_[at]));
        switch (assertion) {
        case RegexAssertion::start:
            return at == 0;
        case RegexAssertion::end:
            return at == text_.size();
        case RegexAssertion::wordBoundary:
            return before != after;
        case RegexAssertion::notBoundary:
            return before == after;
        case RegexAssertion::wordStart:
            return !before && after;
        case RegexAssertion::wordEnd:
            return before && !after;
        }
        return false;
    }

    const detail::RegexProgram& program_;
    std::string_view text_;
    StepSet now_, next_;
    std::vector<std::uint32_t> pending_;
};

} // namespace

bool Regex::search(std::string_view text) const {
    if (!native_)
        return false;
    return Search(native_->program, text.substr(0, text.find('\0'))).run();
}

} // namespace platform
