// The module's routines against a service table that records what the module asks of its host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "modkit/module.hpp"
#include "relay_cases.hpp"
#include "tamvik.hpp"

namespace {

// Maps ASCII letters alone and does not depend on the locale. Other bytes come back unchanged,
// also those that are negative where char is signed.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Services that behave as a host's do and record each call.
struct Recorder {
    // What a host prints: its messages and the command lines handed to it.
    static inline std::vector<std::string> output;
    // The slot of every service call, in order.
    static inline std::vector<int> slots;
    // The text arguments of every length query, in order.
    static inline std::vector<std::string> lengthQueries;
    static inline bool compareIgnoresCase = true;

    // Replaces the first "%s" and does not look at the inserted text again, so a parameter such as
    // "100%s%d%%" comes through as it is. A format without "%s" is returned unchanged.
    static std::string substitute(const char* format, const char* text) {
        std::string result = format;
        const auto at = result.find("%s");
        if (at != std::string::npos) {
            result.replace(at, 2, text);
        }
        return result;
    }

    // Copies the terminator as well and has no size to check against, so the caller must have made
    // sure that the result fits.
    static void format(char* destination, const char* format, const char* text) {
        slots.push_back(31);
        const std::string result = substitute(format, text);
        std::memcpy(destination, result.c_str(), result.size() + 1);
    }

    static std::int16_t fold(std::int16_t c) {
        slots.push_back(50);
        return c >= 'a' && c <= 'z' ? static_cast<std::int16_t>(c - 'a' + 'A') : c;
    }

    static void copy(char* destination, const char* source) {
        slots.push_back(89);
        std::memcpy(destination, source, std::strlen(source) + 1);
    }

    // Stops at 65535 instead of wrapping. A text of 65546 characters would otherwise be reported
    // as 10 and pass the module's length limit.
    static std::uint16_t length(const char* text) {
        slots.push_back(105);
        lengthQueries.emplace_back(text);
        const std::size_t n = std::strlen(text);
        return static_cast<std::uint16_t>(n < 65535 ? n : 65535);
    }

    // Compares at most count characters and tells only equal (0) from different (1), not which
    // text sorts first. A count of 0 gives equal.
    static std::int16_t compare(const char* first, const char* second, std::uint16_t count) {
        slots.push_back(109);
        for (std::uint16_t i = 0; i < count; ++i) {
            const char a = compareIgnoresCase ? upper(first[i]) : first[i];
            const char b = compareIgnoresCase ? upper(second[i]) : second[i];
            if (a != b) {
                return 1;
            }
            // Both texts end here, since the characters were found equal, and reading on would
            // leave them. If just one had ended, the check above would have returned 1.
            if (a == '\0') {
                break;
            }
        }
        return 0;
    }

    // Runs nothing; the line is kept in the form the host prints, so the shared cases fit both.
    static std::int16_t execute(std::int16_t action, const char* line) {
        slots.push_back(131);
        output.push_back("exec " + std::to_string(action) + ": " + line);
        return 0;
    }

    static void message(std::int16_t kind, const char* format, ...) {
        slots.push_back(135);
        std::va_list args;
        va_start(args, format);
        // The argument is read only if the format asks for it, because va_arg without a matching
        // argument is undefined. The message about missing parameters is such a format without
        // "%s".
        const char* text = std::strstr(format, "%s") != nullptr ? va_arg(args, const char*) : "";
        va_end(args);
        output.push_back("message " + std::to_string(kind) + ": " + substitute(format, text));
    }

    // The table holds plain function pointers, which carry no data, so the slot number is built
    // into a function of its own for each slot. The line it adds makes a comparison of the output
    // fail.
    template <unsigned Slot> static void unexpected() {
        output.push_back("unexpected service " + std::to_string(Slot));
    }

    template <std::size_t... Slots> static void fillUnexpected(std::index_sequence<Slots...>) {
        ((modkit::services.slots[Slots] = &unexpected<Slots>), ...);
    }
};

class TamvikRoutines : public ::testing::Test {
protected:
    // The service table and the recorder are shared by the whole program, so both are set up anew
    // before each test.
    void SetUp() override {
        Recorder::output.clear();
        Recorder::slots.clear();
        Recorder::lengthQueries.clear();
        Recorder::compareIgnoresCase = true;
        // Must come before the calls of provide, since it fills every slot and would overwrite the
        // recording services.
        Recorder::fillUnexpected(std::make_index_sequence<modkit::serviceCount>());
        modkit::provide<31>(modkit::services, Recorder::format);
        modkit::provide<50>(modkit::services, Recorder::fold);
        modkit::provide<89>(modkit::services, Recorder::copy);
        modkit::provide<105>(modkit::services, Recorder::length);
        modkit::provide<109>(modkit::services, Recorder::compare);
        modkit::provide<131>(modkit::services, Recorder::execute);
        modkit::provide<135>(modkit::services, Recorder::message);
    }

    // Calls the main routine as the host does, with the module's name as entry 0.
    static void relay(const std::vector<std::string>& params) {
        // Holds pointers into the strings of params, which outlive the call. The count passed on
        // includes entry 0, so two parameters give 3.
        std::vector<const char*> argv{"tamvik"};
        for (const auto& param : params) {
            argv.push_back(param.c_str());
        }
        EXPECT_EQ(moduleMain(static_cast<std::int16_t>(argv.size()), argv.data()), 0);
    }
};

class TamvikRelay : public TamvikRoutines, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(TamvikRelay, SendsTheExpectedMessageAndLine) {
    relay(GetParam().params);
    // Also catches a call of a service that was not provided, as that adds a line of its own.
    EXPECT_EQ(Recorder::output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Cases, TamvikRelay, ::testing::ValuesIn(relayCases()), relayCaseName);

// The array does hold "daily.bat", so a routine that read past the count would relay it and fail
// here. In 16 bits, -32768 less 1 would wrap to 32767, a count that looks valid.
TEST_F(TamvikRoutines, CountBelowOneMeansNoParameters) {
    const char* const params[] = {"tamvik", "daily.bat"};
    for (const std::int16_t count : {0, -1, -32768}) {
        SCOPED_TRACE(count);
        Recorder::output.clear();
        EXPECT_EQ(moduleMain(count, params), 0);
        EXPECT_EQ(Recorder::output, noParameters);
    }
}

TEST_F(TamvikRoutines, EveryStringStepIsAServiceCall) {
    relay({"daily.bat", "5"});
    // Searching "daily.bat" for ".bat": the needle's first character and length, then each
    // character up to the dot, where the whole needle is compared.
    std::vector<int> expected = {50, 105, 50, 50, 50, 50, 50, 50, 109};
    // The prefix, then per parameter the line's and the parameter's length and the append.
    expected.insert(expected.end(), {89, 105, 105, 31, 105, 105, 31});
    // The report and the hand-off.
    expected.insert(expected.end(), {135, 131});
    // Order and number must both match: 9 calls for the search, 1 for the prefix, 3 for each of
    // the two parameters and 2 at the end, 18 together. A string step done without the host would
    // leave a gap in this list.
    EXPECT_EQ(Recorder::slots, expected);
}

// A search asks for the length of its needle once, so the number of ".bat" and ".cmd" queries
// tells which searches took place. The parameters are measured too, but "go.bat" is not equal to
// ".bat" and does not disturb the count.
TEST_F(TamvikRoutines, SearchesForCmdOnlyWhenBatIsMissing) {
    struct Case {
        const char* first;
        bool searchesCmd;
    };
    for (const Case c : {Case{"go.bat", false}, Case{"go.cmd", true}, Case{"go.exe", true}}) {
        SCOPED_TRACE(c.first);
        // SetUp runs once for the whole test, so the queries of the previous case have to be
        // dropped here.
        Recorder::lengthQueries.clear();
        relay({c.first});
        const auto& queries = Recorder::lengthQueries;
        EXPECT_EQ(std::count(queries.begin(), queries.end(), ".bat"), 1);
        EXPECT_EQ(std::count(queries.begin(), queries.end(), ".cmd"), c.searchesCmd ? 1 : 0);
    }
}

struct FindCase {
    const char* haystack;
    const char* needle;
    int found; // offset of the match, -1 for none
};

void PrintTo(const FindCase& c, std::ostream* out) {
    *out << '"' << c.haystack << "\" \"" << c.needle << '"';
}

class TamvikFindNoCase : public TamvikRoutines, public ::testing::WithParamInterface<FindCase> {};

TEST_P(TamvikFindNoCase, FindsTheFirstMatch) {
    const auto& c = GetParam();
    const char* result = tamvik::findNoCase(c.haystack, c.needle);
    if (c.found < 0) {
        EXPECT_EQ(result, nullptr);
    } else {
        // Compares addresses: the result must point into the haystack itself, not to a copy of the
        // matching text.
        EXPECT_EQ(result, c.haystack + c.found);
    }
}

// In "..bat" the first dot fits but the whole needle does not, so the search has to go on to
// offset 1. "x.ba" ends inside the needle and gives no match. "\xe9" is negative where char is
// signed and must still be found. An empty needle starts with its terminator, which "abc" has at
// offset 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, TamvikFindNoCase,
    ::testing::Values(FindCase{".bat", ".bat", 0}, FindCase{"daily.bat", ".bat", 5},
                      FindCase{"x.batch", ".bat", 1}, FindCase{"DAILY.BaT", ".bat", 5},
                      FindCase{"x.BAT", ".bAt", 1}, FindCase{"a.b.bat", ".bat", 3},
                      FindCase{"..bat", ".bat", 1}, FindCase{".bat.bat", ".bat", 0},
                      FindCase{"x.ba", ".bat", -1}, FindCase{"bat", ".bat", -1},
                      FindCase{"", ".bat", -1}, FindCase{"daily.bak", ".bat", -1},
                      FindCase{"caf\xe9", "\xe9", 3}, FindCase{"abc", "", 3}));

TEST_F(TamvikRoutines, CapitalMarkersNeedACaseBlindCompare) {
    // Only the first character is mapped by the module; the rest is the host's comparison.
    for (const bool ignoresCase : {true, false}) {
        SCOPED_TRACE(ignoresCase);
        Recorder::compareIgnoresCase = ignoresCase;
        const char haystack[] = "DAILY.BAT";
        // The dot at offset 5 is found either way. With a comparison that minds case, "BAT"
        // differs from "bat", and no later dot is left to try, so the result is null.
        EXPECT_EQ(tamvik::findNoCase(haystack, ".bat"), ignoresCase ? haystack + 5 : nullptr);
    }
}

} // namespace
