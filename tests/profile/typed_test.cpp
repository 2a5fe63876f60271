// Typed reads: what each type takes, and what it refuses as a bad value.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "vorlex/profile.h"

namespace {

// The result of get<T> of value as text: the number or flag read, or "badValue".
template <class T> std::string typed(const std::string& value) {
    vorlex::Profile p = vorlex::Profile::parse("[s]\nk = " + value + "\n");
    try {
        std::optional<T> v = p.get<T>("s", "k");
        if (!v)
            return "absent";
        if constexpr (std::is_same_v<T, bool>)
            return *v ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::string>)
            return *v;
        else if constexpr (std::is_floating_point_v<T>)
            return std::to_string(*v);
        else
            return std::to_string(+*v);
    } catch (const vorlex::ProfileError& e) {
        EXPECT_EQ(e.kind(), vorlex::ProfileError::Kind::badValue);
        EXPECT_EQ(e.line(), 2u);
        EXPECT_NE(std::string(e.what()).find("[s] k"), std::string::npos) << e.what();
        return "badValue";
    }
}

struct TypedCase {
    const char* name;
    const char* value;
    std::string (*read)(const std::string&);
    const char* expected;
};

class Typed : public ::testing::TestWithParam<TypedCase> {};

TEST_P(Typed, ReadsStrictly) {
    const TypedCase& c = GetParam();
    EXPECT_EQ(c.read(c.value), c.expected) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, Typed,
    ::testing::Values(
        TypedCase{"decimal", "8080", typed<int>, "8080"},
        TypedCase{"negative", "-5", typed<int>, "-5"},
        TypedCase{"plus_sign", "+7", typed<int>, "7"},
        TypedCase{"hexadecimal", "0x1F", typed<int>, "31"},
        TypedCase{"negative_hexadecimal", "-0x10", typed<long>, "-16"},
        TypedCase{"hexadecimal_of_one_digit", "0x1", typed<int>, "1"},
        TypedCase{"hexadecimal_with_a_capital_x", "0X1F", typed<unsigned>, "31"},
        TypedCase{"negative_hexadecimal_of_one_digit", "-0x1", typed<int>, "-1"},
        TypedCase{"a_sign_after_the_hex_prefix", "0x-1", typed<int>, "badValue"},
        TypedCase{"leading_zero_is_decimal", "010", typed<int>, "10"},
        TypedCase{"blanks_after_the_number", "12  ", typed<int>, "12"},
        TypedCase{"garbage_after_the_number", "12abc", typed<int>, "badValue"},
        TypedCase{"no_digits", "abc", typed<int>, "badValue"},
        TypedCase{"empty", "", typed<int>, "badValue"},
        TypedCase{"hex_prefix_alone", "0x", typed<int>, "badValue"},
        TypedCase{"two_signs", "--1", typed<int>, "badValue"},
        TypedCase{"out_of_16_bits", "70000", typed<std::int16_t>, "badValue"},
        TypedCase{"top_of_16_bits", "32767", typed<std::int16_t>, "32767"},
        TypedCase{"bottom_of_16_bits", "-32768", typed<std::int16_t>, "-32768"},
        TypedCase{"below_16_bits", "-32769", typed<std::int16_t>, "badValue"},
        TypedCase{"bottom_of_64_bits", "-9223372036854775808", typed<long long>,
                  "-9223372036854775808"},
        TypedCase{"beyond_64_bits", "18446744073709551616", typed<unsigned long long>, "badValue"},
        TypedCase{"top_of_64_bits", "9223372036854775807", typed<long long>, "9223372036854775807"},
        TypedCase{"past_the_top_of_64_bits", "9223372036854775808", typed<long long>, "badValue"},
        TypedCase{"nineteen_nines_unsigned", "9999999999999999999", typed<unsigned long long>,
                  "9999999999999999999"},
        TypedCase{"top_of_64_bits_unsigned", "18446744073709551615", typed<unsigned long long>,
                  "18446744073709551615"},
        TypedCase{"a_blank_between_digits", "1 2", typed<int>, "badValue"},
        TypedCase{"negative_unsigned", "-1", typed<unsigned>, "badValue"},
        TypedCase{"top_of_8_bits_unsigned", "255", typed<std::uint8_t>, "255"},
        TypedCase{"beyond_8_bits_unsigned", "256", typed<std::uint8_t>, "badValue"},
        TypedCase{"flag_yes", "Yes", typed<bool>, "true"},
        TypedCase{"flag_on", "ON", typed<bool>, "true"},
        TypedCase{"flag_one", "1", typed<bool>, "true"},
        TypedCase{"flag_false", "false", typed<bool>, "false"},
        TypedCase{"flag_off", "off", typed<bool>, "false"},
        TypedCase{"flag_no", "no", typed<bool>, "false"},
        TypedCase{"flag_of_another_word", "maybe", typed<bool>, "badValue"},
        TypedCase{"flag_empty", "", typed<bool>, "badValue"},
        TypedCase{"flag_prefix_only", "yess", typed<bool>, "badValue"},
        TypedCase{"number_with_fraction", "2.5", typed<double>, "2.500000"},
        TypedCase{"number_scientific", "-1e3", typed<double>, "-1000.000000"},
        TypedCase{"number_with_garbage", "2.5x", typed<double>, "badValue"},
        TypedCase{"string_copies_the_value", "a b ", typed<std::string>, "a b "}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TypedRead, AnAbsentKeyIsNulloptForEveryType) {
    vorlex::Profile p = vorlex::Profile::parse("[s]\n");
    EXPECT_EQ(p.get<int>("s", "k"), std::nullopt);
    EXPECT_EQ(p.get<bool>("t", "k"), std::nullopt);
}

} // namespace
