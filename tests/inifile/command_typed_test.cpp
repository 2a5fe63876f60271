// A typed get reads the value whole by the profile interface's rule, or names it as no value
// of its type; a typed set writes only what such a get reads back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_harness.h"

namespace {

using namespace command_test;

struct TypedGet {
    const char* type;
    const char* value; // of key n in p.ini
    int status;
    // Rows with status 2 leave this out, and the test then expects empty output without reading
    // it.
    const char* out = ""; // for status 0
};

// The rows probe the limits: 9223372036854775807, which is 2^63 - 1, passes as int and one more
// fails, while long already fails at 2147483648, one above 2^31 - 1. Hexadecimal may carry a sign,
// trailing blanks are dropped, and 0x without digits or an empty value is no number.
const TypedGet typedGets[] = {
    {.type = "int", .value = "70000", .status = 0, .out = "70000\n"},
    {.type = "int", .value = "-70000", .status = 0, .out = "-70000\n"},
    {.type = "int", .value = "0x1F", .status = 0, .out = "31\n"},
    {.type = "int", .value = "12  ", .status = 0, .out = "12\n"},
    {.type = "int", .value = "9223372036854775807", .status = 0, .out = "9223372036854775807\n"},
    {.type = "int", .value = "-9223372036854775808", .status = 0, .out = "-9223372036854775808\n"},
    {.type = "int", .value = "9223372036854775808", .status = 2},
    {.type = "int", .value = "12abc", .status = 2},
    {.type = "int", .value = "1.5", .status = 2},
    {.type = "int", .value = "", .status = 2},
    {.type = "int", .value = "0x", .status = 2},
    {.type = "int64", .value = "9223372036854775807", .status = 0, .out = "9223372036854775807\n"},
    {.type = "int64", .value = "-0x8000000000000000", .status = 0, .out = "-9223372036854775808\n"},
    {.type = "int64", .value = "9223372036854775808", .status = 2},
    {.type = "int32", .value = "-2147483648", .status = 0, .out = "-2147483648\n"},
    {.type = "int32", .value = "0x7FFFFFFF", .status = 0, .out = "2147483647\n"},
    {.type = "int32", .value = "2147483648", .status = 2},
    {.type = "int32", .value = "70000x", .status = 2},
    {.type = "long", .value = "2147483647", .status = 0, .out = "2147483647\n"},
    {.type = "long", .value = "70000", .status = 0, .out = "70000\n"},
    {.type = "long", .value = "2147483648", .status = 2},
    {.type = "long", .value = "-2147483649", .status = 2},
    {.type = "bool", .value = "on", .status = 0, .out = "1\n"},
    {.type = "bool", .value = "OFF", .status = 0, .out = "0\n"},
    {.type = "bool", .value = "Yes", .status = 0, .out = "1\n"},
    {.type = "bool", .value = "false", .status = 0, .out = "0\n"},
    {.type = "bool", .value = "1", .status = 0, .out = "1\n"},
    {.type = "bool", .value = "demo", .status = 2},
    {.type = "bool", .value = "2", .status = 2},
};

TEST_F(IniFileCommand, ATypedGetReadsTheWholeValueOrNamesItAsNoValueOfItsType) {
    for (const TypedGet& c : typedGets) {
        SCOPED_TRACE(std::string(c.type) + " of '" + c.value + "'");
        // The value goes in unquoted, so the blanks after 12 and the empty value are tested as
        // they stand in the file.
        const std::string before = std::string("[s]\nn = ") + c.value + "\n";
        writeFile(path, before);
        // A default replaces a missing key only: 12abc with -d 0 must still end with 2 and not
        // print 0.
        for (bool withDefault : {false, true}) {
            std::vector<std::string> args{"get", "-t", c.type, "-s", "s"};
            if (withDefault)
                args.insert(args.end(), {"-d", "0"});
            args.insert(args.end(), {"p.ini", "n"});
            Outcome o = run(args);
            EXPECT_EQ(o.status, c.status) << o.err;
            if (c.status == 0) {
                EXPECT_EQ(o.out, c.out);
                EXPECT_EQ(o.err, "");
            } else {
                EXPECT_EQ(o.out, "");
                const std::string type = c.type;
                // For long this gives a signed 32-bit number, for int a signed 64-bit one, so the
                // message must state the same width that the table's limits test.
                const std::string rule =
                    type == "bool" ? "1/0, true/false, yes/no or on/off"
                                   : std::string("a signed ") +
                                         (type == "int" || type == "int64" ? "64" : "32") +
                                         "-bit number, decimal or 0x hexadecimal";
                EXPECT_EQ(o.err, "inifile: value '" + std::string(c.value) + "' of key 'n' in " +
                                     "p.ini is no " + type + ": " + rule + "\n");
            }
        }
        EXPECT_EQ(readFile(path), before);
    }
}

TEST_F(IniFileCommand, ATypedGetOfAMissingKeyIsStatusOneOrItsDefault) {
    // The default passes through the same conversion as a stored value: 0x10 prints 16, yes prints
    // 1, and 7x ends with 2. With n present, -d -7 gives way to the stored 5; the -7 is taken as
    // the option's value despite its dash.
    check("[s]\nn = 5\n",
          {
              {{"get", "-t", "int", "-s", "s", "p.ini", "absent"}, 1, "", "="},
              {{"get", "-t", "bool", "-s", "s", "p.ini", "absent"}, 1, "", "="},
              {{"get", "-t", "int", "-s", "other", "p.ini", "n"}, 1, "", "="},
              {{"get", "-t", "int", "-d", "0x10", "-s", "s", "p.ini", "absent"}, 0, "16\n", "="},
              {{"get", "-t", "bool", "-d", "yes", "-s", "s", "p.ini", "absent"}, 0, "1\n", "="},
              {{"get", "-t", "long", "-d", "-7", "-s", "s", "p.ini", "n"}, 0, "5\n", "="},
              {{"get", "-t", "bool", "-d", "maybe", "-s", "s", "p.ini", "absent"}, 2, "", "="},
              {{"get", "-t", "int", "-d", "7x", "-s", "s", "p.ini", "absent"}, 2, "", "="},
          });
}

// What is written is the converted value and not the argument's spelling: 0x10 becomes 16, yes
// becomes True. For int32 the sign decides: 0x80000000 is 2147483648, one too large, but
// -0x80000000 is exactly the lowest value.
TEST_F(IniFileCommand, ATypedSetWritesTheNumberOrFlagThatATypedGetReadsBack) {
    const std::string before = "[s]\n";
    // A trailing tab is dropped as a blank, but line ends and the other control characters here
    // are refused and leave the file alone. One row joins \x1a and 5 from two strings because a
    // hex escape takes every hex digit after it, so written together they would be one escape and
    // not two characters.
    check(
        before,
        {
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", "0x10"}, 0, "", "[s]\nn = 16\n"},
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", "-9223372036854775808"},
             0,
             "",
             "[s]\nn = -9223372036854775808\n"},
            {{"set", "-t", "bool", "-s", "s", "p.ini", "f", "yes", "g", "Off"},
             0,
             "",
             "[s]\nf = True\ng = False\n"},
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", "12abc"}, 2, "", "="},
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", "5\n6"}, 2, "", "="},
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", "5\r"}, 2, "", "="},
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", "5\x1a"}, 2, "", "="},
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", std::string("\x1a") + "5"}, 2, "", "="},
            {{"set", "-t", "long", "-s", "s", "p.ini", "n", "7\x1a"}, 2, "", "="},
            {{"set", "-t", "bool", "-s", "s", "p.ini", "f", "yes\x1a"}, 2, "", "="},
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", "5\x01"}, 2, "", "="},
            {{"set", "-t", "bool", "-s", "s", "p.ini", "f", "on\x1b"}, 2, "", "="},
            {{"set", "-t", "long", "-s", "s", "p.ini", "n", "7\x7f"}, 2, "", "="},
            {{"set", "-t", "int", "-s", "s", "p.ini", "n", "5\t"}, 0, "", "[s]\nn = 5\n"},
            {{"set", "-t", "long", "-s", "s", "p.ini", "n", "0x80000000"}, 2, "", "="},
            {{"set", "-t", "int32", "-s", "s", "p.ini", "n", "0x80000000"}, 2, "", "="},
            {{"set", "-t", "int32", "-s", "s", "p.ini", "n", "-0x80000000"},
             0,
             "",
             "[s]\nn = -2147483648\n"},
            {{"set", "-t", "int64", "-s", "s", "p.ini", "n", "0x8000000000000000"}, 2, "", "="},
            {{"set", "-t", "bool", "-s", "s", "p.ini", "f", "demo"}, 2, "", "="},
        });
}

} // namespace
