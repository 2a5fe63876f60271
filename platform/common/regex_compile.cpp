// The compiler of extended regular expressions: reads a pattern into a tree, weighing what
// each part stands for once its bounds are written out, and refuses what extended expressions
// do not have (back-references) and what would cost without bound (a count past the bound,
// groups nested too deep, too many positions); then writes the tree out as a program.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/regex.h"
#include "regex_program.h"

namespace platform::detail {

bool regexWordByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_';
}

namespace {

using ByteSet = std::bitset<256>;

struct Node {
    enum Kind { oneOf, anchor, sequence, alternation, repetition };
    Node() = default;
    explicit Node(Kind k) : kind(k) {}
    Kind kind = sequence;
    std::uint32_t set = 0;
    RegexAssertion assertion = RegexAssertion::start;
    std::vector<Node> parts; // a sequence's or an alternation's parts, a repetition's operand
    int low = 0, high = 0;   // a repetition's bounds, high -1 for none
};

// What a part of the pattern stands for once its repetitions are written out.
struct Cost {
    std::uint64_t positions = 0;
    std::string repetition; // the source text of a repetition inside it, for the message
};

bool inClass(std::string_view name, unsigned char c) {
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z',
               digit = c >= '0' && c <= '9', graph = c > ' ' && c < 127;
    if (name == "alpha")
        return upper || lower;
    if (name == "digit")
        return digit;
    if (name == "alnum")
        return upper || lower || digit;
    if (name == "upper")
        return upper;
    if (name == "lower")
        return lower;
    if (name == "space")
        return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "blank")
        return c == ' ' || c == '\t';
    if (name == "punct")
        return graph && !upper && !lower && !digit;
    if (name == "print")
        return graph || c == ' ';
    if (name == "graph")
        return graph;
    if (name == "cntrl")
        return c < ' ' || c == 127;
    return digit || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); // xdigit
}

bool knownClass(std::string_view name) {
    for (std::string_view known : {"alpha", "digit", "alnum", "upper", "lower", "space", "blank",
                                   "punct", "print", "graph", "cntrl", "xdigit"})
        if (name == known)
            return true;
    return false;
}

class Parser {
public:
    Parser(std::string_view pattern, bool ignoreCase, RegexProgram& program)
        : pattern_(pattern), ignoreCase_(ignoreCase), program_(program) {}

    // The whole pattern's tree, or false with the reason.
    bool parse(Node& tree, std::string& reason) {
        if (pattern_.find('\0') != std::string_view::npos)
            reason = "the pattern holds a NUL character";
        Cost whole;
        if (reason.empty())
            tree = alternation(0, whole);
        if (reason.empty() && !refusal_.empty())
            reason = refusal_;
        if (reason.empty() && whole.positions > Regex::maxPositions)
            reason = "the pattern is too large: it stands for " + std::to_string(whole.positions) +
                     " positions, more than " + std::to_string(Regex::maxPositions);
        return reason.empty();
    }

private:
    bool failed() const { return !refusal_.empty(); }
    bool more() const { return at_ < pattern_.size(); }
    char next() const { return pattern_[at_]; }

    Node fail(std::string reason) {
        if (refusal_.empty())
            refusal_ = std::move(reason);
        return {};
    }

    // The set with each ASCII letter's other case, when case is ignored.
    ByteSet folded(ByteSet members) const {
        if (ignoreCase_)
            for (int c = 'a'; c <= 'z'; ++c)
                if (members[c] || members[c - 'a' + 'A'])
                    members.set(c).set(c - 'a' + 'A');
        return members;
    }

    Node setNode(const ByteSet& members) {
        program_.sets.push_back(members);
        Node node(Node::oneOf);
        node.set = static_cast<std::uint32_t>(program_.sets.size() - 1);
        return node;
    }

    Node assertionNode(RegexAssertion what) {
        Node node(Node::anchor);
        node.assertion = what;
        return node;
    }

    // Branches apart by '|', up to the ')' of the group at depth; at depth 0 a ')' is a
    // character like any other and the alternation runs to the end.
    Node alternation(int depth, Cost& cost) {
        Node node(Node::alternation);
        node.parts.push_back(branch(depth, cost));
        while (!failed() && more() && next() == '|') {
            ++at_;
            Cost other;
            node.parts.push_back(branch(depth, other));
            cost.positions += other.positions + 1;
            if (cost.repetition.empty())
                cost.repetition = std::move(other.repetition);
        }
        return node.parts.size() == 1 ? std::move(node.parts.front()) : node;
    }

    Node branch(int depth, Cost& cost) {
        Node node(Node::sequence);
        while (!failed() && more() && next() != '|' && !(next() == ')' && depth > 0)) {
            Cost one;
            node.parts.push_back(piece(depth, one));
            cost.positions += one.positions;
            if (cost.repetition.empty())
                cost.repetition = std::move(one.repetition);
        }
        return node;
    }

    // An atom and the repetitions that follow it; each further one repeats the one before.
    Node piece(int depth, Cost& cost) {
        if (next() == '*' || next() == '+' || next() == '?' || next() == '{')
            return fail("the repetition at offset " + std::to_string(at_) + " repeats nothing");
        Node node = atom(depth, cost);
        while (!failed() && more()) {
            const std::size_t start = at_;
            if (node.kind == Node::anchor &&
                std::string_view("*+?{").find(next()) != std::string_view::npos)
                return fail("the repetition at offset " + std::to_string(at_) +
                            " repeats an anchor, which matches no character");
            int low = 0, high = -1;
            if (next() == '*' || next() == '+' || next() == '?') {
                low = next() == '+' ? 1 : 0;
                high = next() == '?' ? 1 : -1;
                ++at_;
            } else if (next() == '{') {
                if (!bound(low, high))
                    return {};
            } else {
                break;
            }
            // The program writes out x{m,n} as n copies of x, and x{m,} as m copies, the last
            // looping back to itself (one looping copy for x*) (Writer).
            const std::uint64_t copies = std::max(high < 0 ? low : high, 1);
            std::string text(pattern_.substr(start, at_ - start));
            cost.positions = cost.positions * copies + 1;
            if (cost.positions > Regex::maxPositions) {
                std::string nested =
                    cost.repetition.empty() ? "" : " nested in another (" + cost.repetition + ")";
                return fail("the repetition " + text + nested +
                            " makes the pattern too large: it stands for " +
                            std::to_string(cost.positions) + " positions, more than " +
                            std::to_string(Regex::maxPositions));
            }
            cost.repetition = std::move(text);
            Node repeated(Node::repetition);
            repeated.parts.push_back(std::move(node));
            repeated.low = low;
            repeated.high = high;
            node = std::move(repeated);
        }
        return node;
    }

    // "{m}", "{m,}", "{m,n}" or "{,n}" at '{'.
    bool bound(int& low, int& high) {
        const std::size_t start = at_++;
        const bool hasLow = count(low), comma = more() && next() == ',';
        bool hasHigh = false;
        if (comma) {
            ++at_;
            hasHigh = count(high);
        }
        if (failed())
            return false;
        if (!more() || next() != '}' || (!hasLow && !hasHigh)) {
            fail("the bound at offset " + std::to_string(start) + " is not {m}, {m,} or {m,n}");
            return false;
        }
        ++at_;
        if (!comma)
            high = low;
        else if (!hasHigh)
            high = -1;
        if (high >= 0 && high < low) {
            fail("the bound " + std::string(pattern_.substr(start, at_ - start)) +
                 " ends below its start");
            return false;
        }
        return true;
    }

    bool count(int& value) {
        const std::size_t start = at_;
        value = 0;
        while (more() && next() >= '0' && next() <= '9') {
            value = value * 10 + (next() - '0');
            ++at_;
            if (value > Regex::maxCount) {
                while (more() && next() >= '0' && next() <= '9')
                    ++at_;
                fail("the count " + std::string(pattern_.substr(start, at_ - start)) +
                     " in a bound is more than " + std::to_string(Regex::maxCount));
                return false;
            }
        }
        return at_ > start;
    }

    Node atom(int depth, Cost& cost) {
        const auto c = static_cast<unsigned char>(next());
        ++at_;
        cost.positions = 1; // a group counts one besides what it holds
        switch (c) {
        case '(': {
            if (depth >= Regex::maxNesting)
                return fail("groups are nested more than " + std::to_string(Regex::maxNesting) +
                            " deep");
            Node inner = alternation(depth + 1, cost);
            if (failed())
                return {};
            if (!more())
                return fail("a '(' without its ')'");
            ++at_;
            return inner;
        }
        case '[':
            return bracket();
        case '.':
            return setNode(ByteSet().set());
        case '^':
            return assertionNode(RegexAssertion::start);
        case '$':
            return assertionNode(RegexAssertion::end);
        case '\\':
            return escape();
        default: // ')' outside every group, too, is a character like any other
            return setNode(folded(ByteSet().set(c)));
        }
    }

    // What follows a backslash: a word class or assertion, else the character itself.
    Node escape() {
        if (!more())
            return fail("a '\\' that ends the pattern");
        const auto c = static_cast<unsigned char>(next());
        ++at_;
        if (c >= '1' && c <= '9')
            return fail("the back-reference \\" + std::string(1, static_cast<char>(c)) +
                        " is refused: back-references are not part of extended regular "
                        "expressions");
        ByteSet word, space;
        for (int b = 0; b < 256; ++b) {
            word[b] = regexWordByte(static_cast<unsigned char>(b));
            space[b] = inClass("space", static_cast<unsigned char>(b));
        }
        switch (c) {
        case 'w':
            return setNode(word);
        case 'W':
            return setNode(~word);
        case 's':
            return setNode(space);
        case 'S':
            return setNode(~space);
        case 'b':
            return assertionNode(RegexAssertion::wordBoundary);
        case 'B':
            return assertionNode(RegexAssertion::notBoundary);
        case '<':
            return assertionNode(RegexAssertion::wordStart);
        case '>':
            return assertionNode(RegexAssertion::wordEnd);
        case '`':
            return assertionNode(RegexAssertion::start);
        case '\'':
            return assertionNode(RegexAssertion::end);
        default:
            return setNode(folded(ByteSet().set(c)));
        }
    }

    // A bracket expression after its '[': a ']' first (after any '^') is a member, and
    // "[:class:]", "[=equivalence=]" and "[.collating.]" run to their own closers; a
    // backslash is a member like any other.
    Node bracket() {
        const std::size_t start = at_ - 1;
        const bool negated = more() && next() == '^';
        if (negated)
            ++at_;
        ByteSet members;
        bool first = true;
        while (!failed() && more() && (next() != ']' || first)) {
            first = false;
            const std::size_t from = at_;
            int low = element(members);
            if (low < 0 || !more() || next() != '-' || at_ + 1 >= pattern_.size() ||
                pattern_[at_ + 1] == ']')
                continue;
            const std::size_t dash = at_++;
            ByteSet unused;
            int high = element(unused);
            if (high < 0) {
                fail("the range at offset " + std::to_string(dash) + " has no end character");
                break;
            }
            // Ignoring case, a range is of capitals, as grep -E -i reads it: "[r-^]" is R to ^.
            if (ignoreCase_) {
                low = upper(low);
                high = upper(high);
            }
            if (high < low) {
                fail("the range " + std::string(pattern_.substr(from, at_ - from)) +
                     " ends below its start");
                break;
            }
            for (int b = low; b <= high; ++b)
                members.set(static_cast<std::size_t>(b));
        }
        if (failed())
            return {};
        if (!more())
            return fail("the bracket expression at offset " + std::to_string(start) +
                        " has no closing ']'");
        ++at_;
        return setNode(negated ? ~folded(members) : folded(members));
    }

    static int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

    // One member of a bracket expression, added to members: the character, which may begin a
    // range, or -1 for a class.
    int element(ByteSet& members) {
        if (next() == '[' && at_ + 1 < pattern_.size() &&
            (pattern_[at_ + 1] == ':' || pattern_[at_ + 1] == '=' || pattern_[at_ + 1] == '.')) {
            const char kind = pattern_[at_ + 1];
            const char closer[] = {kind, ']', '\0'};
            const std::size_t end = pattern_.find(closer, at_ + 2);
            if (end == std::string_view::npos) {
                fail("a '[" + std::string(1, kind) + "' at offset " + std::to_string(at_) +
                     " without its '" + closer + "'");
                return -1;
            }
            const std::string_view name = pattern_.substr(at_ + 2, end - at_ - 2);
            const std::string whole(pattern_.substr(at_, end + 2 - at_));
            at_ = end + 2;
            if (kind == ':') {
                if (!knownClass(name)) {
                    fail("the class " + whole + " is not known");
                    return -1;
                }
                for (int b = 0; b < 256; ++b)
                    if (inClass(name, static_cast<unsigned char>(b)))
                        members.set(static_cast<std::size_t>(b));
                return -1;
            }
            if (name.size() != 1) {
                fail("the collating element " + whole + " is not one character");
                return -1;
            }
            members.set(static_cast<unsigned char>(name[0]));
            return kind == '.' ? static_cast<unsigned char>(name[0]) : -1;
        }
        const auto c = static_cast<unsigned char>(next());
        ++at_;
        members.set(c);
        return c;
    }

    std::string_view pattern_;
    bool ignoreCase_;
    RegexProgram& program_;
    std::size_t at_ = 0;
    std::string refusal_;
};

RegexStep step(RegexStep::Kind kind, std::uint32_t target = 0, std::uint32_t set = 0,
               RegexAssertion assertion = RegexAssertion::start) {
    RegexStep made{kind};
    made.target = target;
    made.set = set;
    made.assertion = assertion;
    return made;
}

// Writes a tree out as steps.
class Writer {
public:
    explicit Writer(std::vector<RegexStep>& steps) : steps_(steps) {}

    void write(const Node& node) {
        switch (node.kind) {
        case Node::oneOf:
            add(step(RegexStep::consume, 0, node.set));
            break;
        case Node::anchor:
            add(step(RegexStep::check, 0, 0, node.assertion));
            break;
        case Node::sequence:
            for (const Node& part : node.parts)
                write(part);
            break;
        case Node::alternation: {
            std::vector<std::size_t> ends;
            for (std::size_t i = 0; i < node.parts.size(); ++i) {
                const bool last = i + 1 == node.parts.size();
                const std::size_t split = last ? 0 : add(step(RegexStep::split));
                write(node.parts[i]);
                if (!last) {
                    ends.push_back(add(step(RegexStep::jump)));
                    steps_[split].target = here();
                }
            }
            for (std::size_t end : ends)
                steps_[end].target = here();
            break;
        }
        case Node::repetition:
            repetition(node);
            break;
        }
    }

private:
    std::size_t add(RegexStep step) {
        steps_.push_back(step);
        return steps_.size() - 1;
    }
    std::uint32_t here() const { return static_cast<std::uint32_t>(steps_.size()); }

    // The operand low times, then either any number of times more or up to high in all, each
    // further copy optional. Without an end, the last of at least one copy loops back to its
    // own start, so that x+ costs one copy of x, not two.
    void repetition(const Node& node) {
        const Node& operand = node.parts.front();
        if (node.high < 0 && node.low > 0) {
            for (int i = 1; i < node.low; ++i)
                write(operand);
            const std::uint32_t loop = here();
            write(operand);
            add(step(RegexStep::split, loop));
            return;
        }
        for (int i = 0; i < node.low; ++i)
            write(operand);
        if (node.high < 0) {
            const std::uint32_t loop = here();
            const std::size_t split = add(step(RegexStep::split));
            write(operand);
            add(step(RegexStep::jump, loop));
            steps_[split].target = here();
            return;
        }
        std::vector<std::size_t> skips;
        for (int i = node.low; i < node.high; ++i) {
            skips.push_back(add(step(RegexStep::split)));
            write(operand);
        }
        for (std::size_t skip : skips)
            steps_[skip].target = here();
    }

    std::vector<RegexStep>& steps_;
};

} // namespace

bool compileRegex(std::string_view pattern, bool ignoreCase, RegexProgram& program,
                  std::string& reason) {
    program = {};
    Node tree;
    if (!Parser(pattern, ignoreCase, program).parse(tree, reason)) {
        program = {};
        return false;
    }
    Writer(program.steps).write(tree);
    program.steps.push_back(step(RegexStep::match));
    return true;
}

} // namespace platform::detail
