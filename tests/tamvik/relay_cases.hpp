// Parameter lists for the command relay module with the lines a host prints for them, shared by
// the tests against a recording service table and those that run the real host.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// The parameters leave out the module's name, which the host or the test puts in front as entry 0.
// The output lines carry no newline; a test that reads real output adds it.
struct RelayCase {
    std::string name;
    std::vector<std::string> params;
    std::vector<std::string> output;
};

// The line comes with its prefix, "*Z " or a single blank. The report must come before the
// hand-off, and both must hold the same text.
inline std::vector<std::string> relayed(const std::string& line) {
    return {"message 0: tamvik: exec '" + line + "'", "exec 7: " + line};
}

inline const std::vector<std::string> noParameters = {
    "message 0: tamvik: no parameters specified!"};

// Stands alone without an "exec" line, so a line that is too long must not be handed over even in
// part.
inline const std::vector<std::string> tooLong = {
    "message 0: tamvik: command line longer than 511 characters, not executed"};

// ".bat" or ".cmd" anywhere in the first parameter, in either case, calls for "*Z"; later
// parameters have no say. A blank precedes each parameter, also an empty one, so {"", "a.bat"}
// gives two blanks before "a.bat".
inline std::vector<RelayCase> relayCases() {
    // These lengths lie on both sides of the limit of 511. A lone parameter gets one blank: 1 +
    // 510 = 511 fits and 1 + 511 = 512 does not. "*Z a.bat " takes 9: 9 + 502 = 511 fits and 9 +
    // 503 = 512 does not. In the case that is too long only together, 1 + 2 + 1 + 250 + 1 + 257 =
    // 512.
    const std::string x502(502, 'x');
    const std::string x503(503, 'x');
    const std::string x510(510, 'x');
    const std::string x511(511, 'x');
    // A length that a 16-bit count without saturation would take for 10.
    const std::string wraps(65536 + 10, 'x');
    return {
        {"NoParameters", {}, noParameters},
        {"BatchFile", {"daily.bat", "5"}, relayed("*Z daily.bat 5")},
        {"Program", {"sort.com", "in.txt"}, relayed(" sort.com in.txt")},
        {"CmdFile", {"run.cmd"}, relayed("*Z run.cmd")},
        {"MarkerAtStart", {".bat"}, relayed("*Z .bat")},
        {"MarkerInDirectory", {"c:\\jobs.bat\\go.exe"}, relayed("*Z c:\\jobs.bat\\go.exe")},
        {"MarkerFollowedByMore", {"x.cmdline", "-v"}, relayed("*Z x.cmdline -v")},
        {"MarkerInCapitals", {"DAILY.BAT"}, relayed("*Z DAILY.BAT")},
        {"BothMarkers", {"a.cmd.bat"}, relayed("*Z a.cmd.bat")},
        {"MarkerCutAtEnd", {"x.ba", "t"}, relayed(" x.ba t")},
        {"MarkerInLaterParameterOnly", {"go.exe", "a.bat"}, relayed(" go.exe a.bat")},
        {"EmptyFirstParameter", {"", "a.bat"}, relayed("  a.bat")},
        {"EmptyParameters", {"go", "", ""}, relayed(" go  ")},
        {"BlanksAndPercentSigns",
         {"go", "two words", "100%s%d%%"},
         relayed(" go two words 100%s%d%%")},
        {"LongestLine", {x510}, relayed(" " + x510)},
        {"LongestLineWithPrefix", {"a.bat", x502}, relayed("*Z a.bat " + x502)},
        {"OneCharacterTooMany", {x511}, tooLong},
        {"TooLongWithPrefix", {"a.bat", x503}, tooLong},
        {"TooLongOnlyTogether", {"go", std::string(250, 'x'), std::string(257, 'x')}, tooLong},
        {"ParameterLongerThanCount", {wraps}, tooLong},
    };
}

// GoogleTest builds the test's name from this, so case names must be unique and made of letters
// and digits.
inline std::string relayCaseName(const ::testing::TestParamInfo<RelayCase>& param) {
    return param.param.name;
}

// Keeps GoogleTest from dumping the object's bytes when it shows a parameter.
inline void PrintTo(const RelayCase& relayCase, std::ostream* out) { *out << relayCase.name; }
