/*
 * Pins how PosSettings is read from a stored row and written back to one. The first test fixes the
 * defaults, the second gives fromMap only the columns under test and so leans on those defaults
 * for the rest, and the third sends a filled object through toMap and back again. The list of row
 * keys ties the first and third together: it builds the row of nulls in one and is the expected
 * column order in the other.
 */
#include "features/store/pos/pos_settings.h"
#include "core/utils/time_text.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// The order counts, because the third test compares this list as a whole with the keys toMap
// produces. A column added to the row needs its entry here at the same position.
const std::vector<std::string> kRowKeys = {
    "store_id", "attached_offer_id", "attached_offer_name", "default_discount", "default_sale_type",
    "default_delivery_type", "round_off_type", "default_country", "default_country_code", "default_dialing_code",
    "default_state", "default_state_code", "custom_payment_methods", "default_tax_id", "tax_inclusive",
    "default_payment", "auto_print", "round_off_mode", "default_packaging_cost", "receipt_header", "receipt_footer",
    "sound_on_scan", "default_printer", "receipt_paper_size", "direct_print", "pos_ui_mode", "hold_workspace",
    "updated_at"};

// Collects keys in iteration order. The expected list is not alphabetical (store_id comes before
// attached_offer_id), so the comparison can only pass while Json keeps insertion order.
std::vector<std::string> keysOf(const Json &obj) {
    std::vector<std::string> out;
    for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
    return out;
}

} // namespace

TEST(PosSettings, DefaultsOfANewStore) {
    const PosSettings s;
    EXPECT_EQ(s.defaultDiscount, 0);
    EXPECT_EQ(s.defaultSaleType, 1);
    EXPECT_EQ(s.defaultDeliveryType, 1);
    EXPECT_EQ(s.roundOffType, 4);
    EXPECT_EQ(s.roundOffMode, "auto");
    EXPECT_EQ(s.defaultCountry, "India");
    EXPECT_EQ(s.defaultCountryCode, "IN");
    EXPECT_EQ(s.defaultDialingCode, "+91");
    EXPECT_EQ(s.defaultState, "Madhya Pradesh");
    EXPECT_EQ(s.defaultStateCode, "MP");
    EXPECT_TRUE(s.customPaymentMethods.empty());
    // An unset tax or offer id is an empty optional, which keeps "none chosen" apart from an id of
    // 0.
    EXPECT_FALSE(s.defaultTaxId);
    EXPECT_FALSE(s.attachedOfferId);
    EXPECT_TRUE(s.taxInclusive);
    EXPECT_EQ(s.defaultPayment, "CASH");
    EXPECT_FALSE(s.autoPrint);
    EXPECT_EQ(s.defaultPackagingCost, 0);
    EXPECT_EQ(s.receiptHeader, "");
    EXPECT_EQ(s.receiptFooter, "Thank you for your visit! Visit again.");
    EXPECT_TRUE(s.soundOnScan);
    EXPECT_FALSE(s.defaultPrinter);
    EXPECT_EQ(s.receiptPaperSize, "80mm");
    EXPECT_FALSE(s.directPrint);
    EXPECT_EQ(s.posUiMode, "standard");
    EXPECT_EQ(s.holdWorkspace, "list");
    // An empty map, and one of NULLs, read as the defaults.
    EXPECT_EQ(PosSettings::fromMap(Json::object()), s);
    Json nulls = Json::object();
    // Covers store_id and updated_at as well, so a null in those two must not disturb the read
    // either.
    for (const std::string &k : kRowKeys) nulls[k] = nullptr;
    EXPECT_EQ(PosSettings::fromMap(nulls), s);
}

TEST(PosSettings, FromMapReadRules) {
    // The check is a std::function so that each row can bring its own lambda, while the name
    // identifies the row when it fails.
    struct Case {
        const char *name;
        Json map;
        std::function<bool(const PosSettings &)> holds;
    };
    // Numbers in text are read after trimming and must parse whole: " 7.5 " gives 7.5, "7.5%"
    // gives the default 0. Whole-number fields cut toward zero, so 3.9 becomes 3 and -3.7 becomes
    // -3. An unreadable flag takes its own default, which is why "x" leaves tax_inclusive true,
    // while auto_print 2 counts as off. Without a stored mode, round off type 1 gives "up", 2
    // "down", 3 "none" and 9 "auto". Custom methods accept plain strings and objects with a value,
    // and drop the empty value, the number 5 and the object that has only a name.
    const std::vector<Case> cases = {
        {"tax_inclusive text zero", {{"tax_inclusive", "0"}}, [](auto &s) { return !s.taxInclusive; }},
        {"tax_inclusive text not a number", {{"tax_inclusive", "x"}}, [](auto &s) { return s.taxInclusive; }},
        {"tax_inclusive 0", {{"tax_inclusive", 0}}, [](auto &s) { return !s.taxInclusive; }},
        {"auto_print 2", {{"auto_print", 2}}, [](auto &s) { return !s.autoPrint; }},
        {"auto_print 1", {{"auto_print", 1}}, [](auto &s) { return s.autoPrint; }},
        {"direct_print text 1", {{"direct_print", " 1 "}}, [](auto &s) { return s.directPrint; }},
        {"sound_on_scan 0.0", {{"sound_on_scan", 0.0}}, [](auto &s) { return !s.soundOnScan; }},
        {"round off 2 without mode", {{"round_off_type", 2}, {"round_off_mode", nullptr}},
         [](auto &s) { return s.roundOffType == 2 && s.roundOffMode == "down"; }},
        {"round off 1 without mode", {{"round_off_type", "1"}}, [](auto &s) { return s.roundOffMode == "up"; }},
        {"round off 3 without mode", {{"round_off_type", 3.9}},
         [](auto &s) { return s.roundOffType == 3 && s.roundOffMode == "none"; }},
        {"round off 9 without mode", {{"round_off_type", 9}}, [](auto &s) { return s.roundOffMode == "auto"; }},
        {"stored mode wins", {{"round_off_type", 1}, {"round_off_mode", "down"}},
         [](auto &s) { return s.roundOffMode == "down"; }},
        {"pos_ui_mode Legacy", {{"pos_ui_mode", "Legacy"}}, [](auto &s) { return s.posUiMode == "standard"; }},
        {"pos_ui_mode legacy", {{"pos_ui_mode", "legacy"}}, [](auto &s) { return s.posUiMode == "legacy"; }},
        {"hold_workspace FLOOR", {{"hold_workspace", "FLOOR"}}, [](auto &s) { return s.holdWorkspace == "list"; }},
        {"hold_workspace floor", {{"hold_workspace", "floor"}}, [](auto &s) { return s.holdWorkspace == "floor"; }},
        {"custom methods mixed list",
         {{"custom_payment_methods", R"([{"value":"  My QR "},"Card2",{"value":""},5])"}},
         [](auto &s) { return s.customPaymentMethods == std::vector<std::string>{"My QR", "Card2"}; }},
        {"custom methods keep duplicates", {{"custom_payment_methods", R"(["A",{"value":"A"},{"name":"B"}])"}},
         [](auto &s) { return s.customPaymentMethods == std::vector<std::string>{"A", "A"}; }},
        {"custom methods not JSON", {{"custom_payment_methods", "My QR, Card"}},
         [](auto &s) { return s.customPaymentMethods.empty(); }},
        {"custom methods not a list", {{"custom_payment_methods", R"({"value":"A"})"}},
         [](auto &s) { return s.customPaymentMethods.empty(); }},
        {"discount text with blanks", {{"default_discount", " 7.5 "}},
         [](auto &s) { return s.defaultDiscount == 7.5; }},
        {"discount text not a number", {{"default_discount", "7.5%"}},
         [](auto &s) { return s.defaultDiscount == 0; }},
        {"packaging integer", {{"default_packaging_cost", 20}},
         [](auto &s) { return s.defaultPackagingCost == 20.0; }},
        {"tax id text not a number", {{"default_tax_id", "x"}}, [](auto &s) { return !s.defaultTaxId; }},
        {"tax id text", {{"default_tax_id", " 14 "}}, [](auto &s) { return s.defaultTaxId == 14; }},
        {"offer id real", {{"attached_offer_id", -3.7}}, [](auto &s) { return s.attachedOfferId == -3; }},
        {"sale type text not a number", {{"default_sale_type", "two"}},
         [](auto &s) { return s.defaultSaleType == 1; }},
        {"empty footer stays empty", {{"receipt_footer", ""}}, [](auto &s) { return s.receiptFooter.empty(); }},
        {"texts are not trimmed", {{"default_state", " Goa "}, {"default_payment", "UPI "}},
         [](auto &s) { return s.defaultState == " Goa " && s.defaultPayment == "UPI "; }},
        {"a number as text", {{"default_country_code", 91}}, [](auto &s) { return s.defaultCountryCode == "91"; }},
        {"printer", {{"default_printer", "Counter"}}, [](auto &s) { return s.defaultPrinter == "Counter"; }},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after one fails.
    for (const Case &c : cases) EXPECT_TRUE(c.holds(PosSettings::fromMap(c.map))) << c.name;
}

TEST(PosSettings, ToMapHoldsTheRowInColumnOrderAndReadsBack) {
    testing_support::TestEnv env;
    // A fixed clock makes updated_at predictable, since toMap takes no time from its caller.
    env.clock()->setSeconds(1700000000);
    // Each value set here differs from its default, so a column lost on the way out or back would
    // break the equality checks below. Members left out keep their defaults. Designated
    // initializers must follow the declaration order of the struct.
    PosSettings s{.attachedOfferId = 4,
                  .attachedOfferName = "Diwali",
                  .defaultDiscount = 7.0,
                  .defaultSaleType = 2,
                  .roundOffType = 1,
                  .customPaymentMethods = {"My QR", "Card2"},
                  .taxInclusive = false,
                  .defaultPayment = "My QR",
                  .autoPrint = true,
                  .roundOffMode = "up",
                  .receiptFooter = "",
                  .soundOnScan = false,
                  .defaultPrinter = "Counter",
                  .receiptPaperSize = "58mm",
                  .directPrint = true,
                  .posUiMode = "legacy",
                  .holdWorkspace = "floor"};
    // The store id is passed in by the caller.
    const Json row = s.toMap(12);
    EXPECT_EQ(keysOf(row), kRowKeys);
    EXPECT_EQ(row["store_id"], 12);
    // The list is stored as JSON text inside one column, with each method wrapped in an object
    // under "value". The plain strings accepted by fromMap are not written in that form.
    EXPECT_EQ(row["custom_payment_methods"], R"([{"value":"My QR"},{"value":"Card2"}])");
    EXPECT_TRUE(row["default_discount"].is_number_float());
    // A whole amount has to stay a real number in the text too: 7.0 must not shrink to 7.
    EXPECT_NE(row.dump().find("\"default_discount\":7.0"), std::string::npos);
    EXPECT_EQ(row["tax_inclusive"], 0);
    EXPECT_EQ(row["auto_print"], 1);
    EXPECT_TRUE(row["default_tax_id"].is_null());
    // The clock is set in seconds and localIso is given that number times 1000000. The ll suffix
    // makes the product 64-bit; as a 32-bit int it would overflow.
    EXPECT_EQ(row["updated_at"], time_text::localIso(1700000000ll * 1000000));
    // The empty footer is part of this check: it must come back empty, not as the default
    // thank-you text.
    EXPECT_EQ(PosSettings::fromMap(row), s);
    // Going through text as well shows that the number types and the nested list survive being
    // dumped and parsed.
    EXPECT_EQ(PosSettings::fromMap(Json::parse(row.dump())), s);

    // No methods gives an empty list as text, not null.
    EXPECT_EQ(PosSettings{}.toMap(3)["custom_payment_methods"], "[]");
    // Modes other than the two known words are written as the fallback word.
    const Json odd = PosSettings{.posUiMode = "Legacy", .holdWorkspace = "tables"}.toMap(3);
    EXPECT_EQ(odd["pos_ui_mode"], "standard");
    EXPECT_EQ(odd["hold_workspace"], "list");
}
