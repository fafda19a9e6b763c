/*
 * These tests pin how an address map becomes a record, how the record is written back, and when it
 * counts as blank. Reading is lenient: several keys can feed one field, numbers are accepted for
 * texts, and missing values take the defaults of a fresh address. Writing puts the same line and
 * pincode under several keys, so the output can be read back through the same key search. The
 * payment split is checked only for its starting values.
 */
#include "features/store/pos/bill/pos_records.h"

#include <gtest/gtest.h>

namespace pos_records_test {

namespace {
Json parse(const char *text) { return Json::parse(text); }
} // namespace

// The inner space of "452 001" survives, so a pincode is not normalised on reading. Each absent
// key takes its own default: a map with only a line and a pincode still gets a state, a country
// and a dialling code.
TEST(PosAddressModel, FromMapFallsBackKeyByKeyThenToTheFreshAddress) {
    const PosAddressModel a = PosAddressModel::fromMap(parse(R"({"line":"12 Main Rd","zipcode":"452 001"})"));
    EXPECT_EQ(a.lineOne, "12 Main Rd");
    EXPECT_EQ(a.pincode, "452 001");
    EXPECT_EQ(a.state, "Madhya Pradesh");
    EXPECT_EQ(a.stateCode, "MP");
    EXPECT_EQ(a.country, "India");
    EXPECT_EQ(a.countryCode, "IN");
    EXPECT_EQ(a.dialingCode, "91");
    EXPECT_FALSE(a.id);

    // A null key reads the next one; an empty text is kept and never takes the default.
    const PosAddressModel b = PosAddressModel::fromMap(
        parse(R"({"line_one":null,"line":"x","line_three":"t","zip_code":null,"zipcode":null,"pincode":"9",
                  "state_code":"","country":""})"));
    EXPECT_EQ(b.lineOne, "x");
    EXPECT_EQ(b.lineTwo, "t");
    EXPECT_EQ(b.pincode, "9");
    EXPECT_EQ(b.stateCode, "");
    EXPECT_EQ(b.country, "");
    EXPECT_EQ(b.state, "Madhya Pradesh");

    // zip_code leads over the other two.
    EXPECT_EQ(PosAddressModel::fromMap(parse(R"({"zip_code":"1","zipcode":"2","pincode":"3"})")).pincode, "1");
}

TEST(PosAddressModel, FromMapReadsNumbersAndNumericIdsInsteadOfFailing) {
    const PosAddressModel a = PosAddressModel::fromMap(parse(R"({"zip_code":452001,"id":"7"})"));
    EXPECT_EQ(a.pincode, "452001");
    EXPECT_EQ(a.id, 7);

    // Only a real JSON true sets the primary flag: neither 1 nor "true" does. An id may be a
    // number or a numeric text with spaces around it, while true or "abc" leaves it unset. A whole
    // real such as 452001.0 must read as "452001", without a trailing ".0".
    struct Case {
        const char *map;
        std::optional<int64_t> id;
        QString pincode;
        bool primary;
    } cases[] = {
        {R"({"id":12.9})", 12, "", false},               // a real loses its fraction
        {R"({"id":" 8 "})", 8, "", false},
        {R"({"id":"abc"})", std::nullopt, "", false},
        {R"({"id":true,"is_primary":1})", std::nullopt, "", false},
        {R"({"is_primary":"true"})", std::nullopt, "", false},
        {R"({"is_primary":true})", std::nullopt, "", true},
        {R"({"zip_code":452001.0})", std::nullopt, "452001", false},
        {R"({"zip_code":{"a":1},"pincode":"77"})", std::nullopt, "77", false},  // another kind counts as missing
        {R"({"zip_code":[1]})", std::nullopt, "", false},
    };
    for (const auto &c : cases) {
        const PosAddressModel m = PosAddressModel::fromMap(parse(c.map));
        EXPECT_EQ(m.id, c.id) << c.map;
        EXPECT_EQ(m.pincode, c.pincode) << c.map;
        EXPECT_EQ(m.isPrimary, c.primary) << c.map;
    }
    // A phone sent as a number is its digits; a non-object map gives the fresh address.
    EXPECT_EQ(PosAddressModel::fromMap(parse(R"({"phone":9876543210})")).phone, "9876543210");
    EXPECT_EQ(PosAddressModel::fromMap(parse("[1,2]")), PosAddressModel());
}

TEST(PosAddressModel, ToMapWritesTextsInItsKeyOrder) {
    PosAddressModel a;
    a.lineOne = "5 Lake View";
    a.pincode = "10001";
    Json m = a.toMap();
    EXPECT_FALSE(m.contains("id"));
    // The comparison is on the dumped text, so moving a key fails it even when the values are
    // right. Without an id the key is left out altogether, not written as null or empty.
    EXPECT_EQ(m.dump(),
              R"({"address_name":"","name":"","phone":"","line_one":"5 Lake View","line_two":"","line":"5 Lake View",)"
              R"("city":"","state":"Madhya Pradesh","state_code":"MP","country":"India","country_code":"IN",)"
              R"("dialing_code":"91","zipcode":"10001","pincode":"10001","zip_code":"10001"})");
    a.id = 42;
    m = a.toMap();
    EXPECT_EQ(m.begin().key(), "id");
    // The id goes out as text although the record holds a number; the round trip below works
    // because fromMap accepts numeric texts.
    EXPECT_EQ(m["id"], "42");
    // What toMap writes reads back as the same record, bar the primary flag it does not write.
    a.isPrimary = true;
    PosAddressModel back = PosAddressModel::fromMap(m);
    back.isPrimary = true;
    EXPECT_EQ(back, a);
}

TEST(PosAddressModel, EmptinessCountsOnlyNamePhoneLineOneCityAndPincode) {
    PosAddressModel a;
    EXPECT_TRUE(a.isEmpty());
    a.lineTwo = "Flat 2";
    a.state = "Karnataka";
    a.country = "United States";
    // Three spaces still count as an empty name, so a name must hold something other than blanks.
    a.name = "   ";
    EXPECT_TRUE(a.isEmpty());
    EXPECT_FALSE(a.isNotEmpty());
    // Each round starts from the same blank record and fills one field through a member pointer,
    // proving that any of the five is enough by itself.
    for (QString PosAddressModel::*field : {&PosAddressModel::name, &PosAddressModel::phone, &PosAddressModel::lineOne,
                                            &PosAddressModel::city, &PosAddressModel::pincode}) {
        PosAddressModel b = a;
        b.*field = "x";
        EXPECT_TRUE(b.isNotEmpty());
    }
    // A clone is a separate record.
    PosAddressModel c = a.clone();
    c.city = "Bhopal";
    EXPECT_TRUE(a.city.isEmpty());
}

TEST(PaymentSplit, StartsAsCashOfZero) {
    const PaymentSplit s;
    EXPECT_EQ(s.method, "CASH");
    EXPECT_EQ(s.amount, 0);
    EXPECT_EQ(s.customName, "");
}

} // namespace pos_records_test
