/*
 * Checks OptionalText against std::optional<std::string>, which serves as the reference for
 * holding, comparing and assigning. One list of samples feeds the tests, the last two running over
 * each ordered pair, so changes between short, long and absent texts are all met. Results are
 * mostly converted back to the standard type before comparing, which catches a wrong length as
 * well as wrong bytes.
 */
#include "core/utils/optional_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace optional_text_test {

using namespace std::string_literals;

// Around every edge of the layout: none, empty, the inline limit, the one-byte length
// limit, embedded zero bytes and multi-byte letters.
std::vector<std::optional<std::string>> samples() {
    // The s suffix keeps embedded zero bytes: "a\0b"s has three characters, where a plain literal
    // would end at the first zero.
    return {std::nullopt,
            ""s,
            "a"s,
            "1006"s,
            "1234567"s,
            "12345678"s,
            "a\0b"s,
            "\0\0\0\0\0\0\0"s,
            "\0\0\0\0\0\0\0\0"s,
            "Basmati Rice 5 kg"s,
            "चावल"s,
            std::string(254, 'x'),
            std::string(255, 'y'),
            std::string(256, 'z'),
            std::string(70000, 'q') + "\0end"s};
}

TEST(OptionalText, HoldsEveryTextAsTheStandardOptionalDoes) {
    for (const auto &want : samples()) {
        SCOPED_TRACE(want ? "length " + std::to_string(want->size()) : "none");
        const OptionalText got(want);
        EXPECT_EQ(got.has_value(), want.has_value());
        EXPECT_EQ(bool(got), want.has_value());
        EXPECT_EQ(std::optional<std::string>(got), want);
        EXPECT_EQ(got.value_or("fallback"), want.value_or("fallback"));
        if (want) {
            EXPECT_EQ(*got, *want);
            EXPECT_EQ(got->size(), want->size());
            EXPECT_EQ(got.value(), *want);
            EXPECT_EQ(got.view(), std::string_view(*want));
        } else {
            EXPECT_THROW((void)got.value(), std::bad_optional_access);
            EXPECT_TRUE(got == std::nullopt);
        }

        OptionalText copy = got;
        EXPECT_EQ(std::optional<std::string>(copy), want);
        OptionalText moved = std::move(copy);
        EXPECT_EQ(std::optional<std::string>(moved), want);
        // Assigning to itself must keep the text; releasing the old storage before copying would
        // lose it.
        moved = moved;
        EXPECT_EQ(std::optional<std::string>(moved), want);
    }
}

TEST(OptionalText, ComparesAsTheStandardOptionalDoes) {
    const auto all = samples();
    for (const auto &a : all)
        for (const auto &b : all) {
            // Both are built separately, so even equal texts do not share a buffer made here and
            // equality has to come from the content.
            const OptionalText x(a), y(b);
            const bool same = a == b;
            EXPECT_EQ(x == y, same);
            EXPECT_EQ(x != y, !same);
            EXPECT_EQ(x == b, same);
            EXPECT_EQ(b == x, same);
            if (b) {
                EXPECT_EQ(x == *b, same);
                EXPECT_EQ(x == std::string_view(*b), same);
            }
        }
    EXPECT_TRUE(OptionalText("1006") == "1006");
    // No text and an empty text are different values, so a none must not match "".
    EXPECT_FALSE(OptionalText() == "");
    EXPECT_TRUE(OptionalText("") == "");
}

TEST(OptionalText, AssignmentReplacesWhateverWasHeld) {
    const auto all = samples();
    for (const auto &from : all)
        for (const auto &to : all) {
            OptionalText x(from);
            // The temporary takes the move path, while source below takes the copy path and must
            // still hold its text afterwards.
            x = OptionalText(to);
            EXPECT_EQ(std::optional<std::string>(x), to);
            OptionalText y(from);
            const OptionalText source(to);
            y = source;
            EXPECT_EQ(std::optional<std::string>(y), to);
            EXPECT_EQ(std::optional<std::string>(source), to);
        }
    // Seven bytes, then thirty, then none, then four: one object goes through each kind of change,
    // including a refill after being emptied.
    OptionalText t = "Grocery";
    t = std::string("A longer text than seven bytes");
    EXPECT_EQ(*t, "A longer text than seven bytes");
    t = std::nullopt;
    EXPECT_FALSE(t.has_value());
    t = std::optional<std::string>("back");
    EXPECT_EQ(*t, "back");
    t.reset();
    EXPECT_EQ(t, std::nullopt);
}

} // namespace optional_text_test
