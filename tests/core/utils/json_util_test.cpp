/*
 * Pins down how JSON values become whole numbers and how deeply nested a text may be before it is
 * refused. A number that cannot be held in a signed 64-bit integer gives no value instead of a
 * wrapped one. Decoding reports through an outcome and a discarded value, and the two must agree.
 */
#include "core/utils/json.h"

#include <gtest/gtest.h>

namespace json_util_test {

TEST(JsonUtil, IntegersFromNumbersAndTexts) {
    EXPECT_EQ(json_util::asInt(Json(12.0)), 12);
    // Fractions are cut towards zero, not rounded or floored: 7.9 gives 7 and -7.9 gives -7.
    EXPECT_EQ(json_util::asInt(Json(7.9)), 7);
    EXPECT_EQ(json_util::asInt(Json(-7.9)), -7);
    EXPECT_EQ(json_util::asInt(Json(1e30)), std::nullopt);
    EXPECT_EQ(json_util::asInt(Json(-1e30)), std::nullopt);
    EXPECT_EQ(json_util::asInt(Json("12")), std::nullopt);
    // Unsigned values past the signed range are no id: as a signed number they would
    // turn negative and look like a local id.
    EXPECT_EQ(json_util::asInt(Json(uint64_t(18446744073709551615u))), std::nullopt);
    EXPECT_EQ(json_util::asInt(Json(uint64_t(9223372036854775808u))), std::nullopt);
    EXPECT_EQ(json_util::asInt(Json(uint64_t(9223372036854775807u))), INT64_MAX);
    EXPECT_EQ(json_util::asInt(Json::parse("18446744073709551615")), std::nullopt);
    EXPECT_EQ(json_util::asIntLoose(Json::parse("18446744073709551615")), std::nullopt);
    // Only the loose reader takes a number from text, with spaces around it allowed; a trailing
    // letter spoils the whole text.
    EXPECT_EQ(json_util::asIntLoose(Json(" 12 ")), 12);
    EXPECT_EQ(json_util::asIntLoose(Json("12a")), std::nullopt);
    // Whole reals stay reals on the wire.
    Json body = Json::object();
    body["opening_cash"] = 500.0;
    EXPECT_EQ(body.dump(), R"({"opening_cash":500.0})");
}

TEST(JsonUtil, TextFromOutsideIsReadToTwoHundredFiftySixLevels) {
    using platform::json_text::Outcome;
    const auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    struct Case {
        std::string text;
        Outcome outcome;
    };
    // The object counts as a level too: 1 + 255 brackets make 256 and pass, 1 + 256 make 257 and
    // fail.
    const std::vector<Case> cases = {
        {nested(256), Outcome::ok},
        {nested(257), Outcome::tooDeep},
        {nested(1000000), Outcome::tooDeep},
        {R"({"a":)" + nested(255) + "}", Outcome::ok},
        {R"({"a":)" + nested(256) + "}", Outcome::tooDeep},
        {"[1,", Outcome::malformed},
        {"", Outcome::malformed},
        {R"({"a":1})", Outcome::ok},
    };
    for (const Case &c : cases) {
        Outcome outcome = Outcome::ok;
        const Json value = json_util::decodeLimited(c.text, &outcome);
        // The text is cut to 20 characters because the deepest case is two million bytes long.
        EXPECT_EQ(outcome, c.outcome) << c.text.substr(0, 20) << " (" << c.text.size() << " bytes)";
        EXPECT_EQ(value.is_discarded(), c.outcome != Outcome::ok) << c.text.substr(0, 20);
    }
    EXPECT_EQ(json_util::decodeLimited(R"({"a":[1,2.5,"x"]})"), Json::parse(R"({"a":[1,2.5,"x"]})"));
}

} // namespace json_util_test
