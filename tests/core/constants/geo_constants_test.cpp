/*
 * Pins the country and state tables and the lookups over them. The first test fixes sizes, order
 * and labels; the others feed typed text through the lookups in tables of cases, covering codes,
 * names, labels, stray spaces and letter case. The two lookups differ on a miss: findCountry falls
 * back to India, while findState returns nothing.
 */
#include "core/constants/geo_constants.h"

#include <gtest/gtest.h>

namespace geo_constants_test {

TEST(GeoConstants, TablesInTheirOrder) {
    ASSERT_EQ(geo_constants::countries().size(), 18u);
    EXPECT_EQ(geo_constants::countries().front().name, "India");
    EXPECT_EQ(geo_constants::countries().back().code, "CN");
    EXPECT_EQ(geo_constants::indiaStates().size(), 36u);
    EXPECT_EQ(geo_constants::usStates().size(), 10u);
    EXPECT_EQ(geo_constants::countries().front().label(), "India (+91)");
    EXPECT_EQ(geo_constants::indiaStates()[10].label(), "Goa (GA)");
}

TEST(GeoConstants, FindCountry) {
    // Blank and unknown texts expect the fallback. The rest show that a dial code works with or
    // without its plus sign.
    const std::pair<const char *, const char *> cases[] = {
        {"", "India"},      {"   ", "India"},        {"Atlantis", "India"},
        {"+1", "United States"}, {"1", "United States"}, {"ca", "Canada"},
        {"+91", "India"},   {"in", "India"},          {"India", "India"},
        {"india (+91)", "India"}, {" united kingdom ", "United Kingdom"}, {"+971", "United Arab Emirates"},
    };
    for (const auto &[text, name] : cases)
        EXPECT_EQ(geo_constants::findCountry(QString::fromUtf8(text)).name, name) << text;
}

TEST(GeoConstants, StatesAndFindState) {
    EXPECT_EQ(geo_constants::getStatesForCountry(" in ").size(), 36u);
    EXPECT_EQ(geo_constants::getStatesForCountry("us").size(), 10u);
    EXPECT_TRUE(geo_constants::getStatesForCountry("GB").empty());

    struct Case {
        const char *text, *country, *name;  // name null: nothing found
    };
    // "GA" shows that the country decides: Georgia in the US, Goa in India. "a" is no full name,
    // so part of one is enough.
    const Case cases[] = {
        {"ca", "US", "California"},
        {"Odisha", "IN", "Orissa (Odisha)"},
        {"New Delhi", "IN", "Delhi"},
        {"a", "IN", "Andaman and Nicobar Islands"},
        {" mp ", "IN", "Madhya Pradesh"},
        {"GA", "US", "Georgia"},
        {"GA", "IN", "Goa"},
        {"Goa", "GB", nullptr},
        {"  ", "IN", nullptr},
        {"zzz", "IN", nullptr},
    };
    for (const auto &c : cases) {
        const auto found = geo_constants::findState(c.text, c.country);
        if (c.name) {
            // Must stop the test on a miss, since the next line dereferences the optional.
            ASSERT_TRUE(found.has_value()) << c.text;
            EXPECT_EQ(found->name, c.name) << c.text;
        } else {
            EXPECT_FALSE(found.has_value()) << c.text;
        }
    }
}

} // namespace geo_constants_test
