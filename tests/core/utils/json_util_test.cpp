#include "core/utils/json.h"

#include <gtest/gtest.h>

TEST(JsonUtil, IntegersFromNumbersAndTexts) {
    EXPECT_EQ(json_util::asInt(Json(12.0)), 12);
    EXPECT_EQ(json_util::asInt(Json(7.9)), 7);
    EXPECT_EQ(json_util::asInt(Json(-7.9)), -7);
    EXPECT_EQ(json_util::asInt(Json(1e30)), std::nullopt);
    EXPECT_EQ(json_util::asInt(Json(-1e30)), std::nullopt);
    EXPECT_EQ(json_util::asInt(Json("12")), std::nullopt);
    EXPECT_EQ(json_util::asIntLoose(Json(" 12 ")), 12);
    EXPECT_EQ(json_util::asIntLoose(Json("12a")), std::nullopt);
    // Whole reals stay reals on the wire.
    Json body = Json::object();
    body["opening_cash"] = 500.0;
    EXPECT_EQ(body.dump(), R"({"opening_cash":500.0})");
}
