// A compiled regular expression: a program of steps that a search runs on every path at once,
// one byte of the text at a time (regex.cpp), made from a pattern by regex_compile.cpp.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// What a text must hold where a step of kind check stands: nothing is consumed.
enum class RegexAssertion : std::uint8_t {
    start,        // "^", "\`": the text's start
    end,          // "$", "\'": the text's end
    wordBoundary, // "\b": a word character on one side only
    notBoundary,  // "\B"
    wordStart,    // "\<": a word character after, none before
    wordEnd,      // "\>": a word character before, none after
};

struct RegexStep {
    enum Kind : std::uint8_t {
        consume, // consumes one byte of the set sets[set], then goes on at the next step
        check,   // goes on at the next step where the assertion holds
        jump,    // goes on at target
        split,   // goes on both at the next step and at target
        match,   // the text matches
    };
    Kind kind;
    RegexAssertion assertion = RegexAssertion::start;
    std::uint32_t set = 0;
    std::uint32_t target = 0;
};

struct RegexProgram {
    std::vector<RegexStep> steps; // the search starts at the first
    std::vector<std::bitset<256>> sets;
};

// Compiles pattern, an extended regular expression, into program, ASCII letters either case
// when ignoreCase is set: true, or false with the reason in reason, by the rules and bounds of
// Regex (regex.h).
bool compileRegex(std::string_view pattern, bool ignoreCase, RegexProgram& program,
                  std::string& reason);

// Whether a byte is a word character: an ASCII letter, a digit or '_'.
bool regexWordByte(unsigned char byte);

} // namespace platform::detail
