/*
 * These tests pin how a bill's sale type and its starting geography are worked out from the store,
 * the settings and the billing address. The model keeps the billing place twice, as picker choices
 * (billingCountry, billingState) and as an address record. Syncing the type reads the pickers,
 * while the warning reads the record, so the two can disagree until both are updated. Applying the
 * defaults fills billing and delivery together but does not touch the sale type.
 */
#include "features/store/pos/bill/pos_sale_model.h"

#include <gtest/gtest.h>

namespace pos_sales_type_test {

namespace {

// The lookup takes a code or a full name; the tests below use both "US" and "United States".
CountryDataInfo country(const char *text) { return geo_constants::findCountry(text); }
// A state is looked up within a country because codes repeat: GA is Goa in India and Georgia in
// the United States.
std::optional<StateDataInfo> state(const char *text, const char *countryCode) {
    return geo_constants::findState(text, countryCode);
}

// The name is filled so that the record does not count as empty; an empty record gives no warning
// and the cases would prove nothing. The country's name is left at its default, as the warnings go
// by the code.
PosAddressModel addressIn(const QString &stateName, const QString &stateCode, const QString &countryCode) {
    PosAddressModel a;
    a.name = "Asha";
    a.state = stateName;
    a.stateCode = stateCode;
    a.countryCode = countryCode;
    return a;
}

// All five values are set each time, so an empty argument really clears the field instead of
// leaving what the PosSettings constructor put there.
PosSettings defaultsOf(std::string countryCode, std::string dialing, std::string countryName, std::string stateCode,
                       std::string stateName) {
    PosSettings s;
    s.defaultCountryCode = std::move(countryCode);
    s.defaultDialingCode = std::move(dialing);
    s.defaultCountry = std::move(countryName);
    s.defaultStateCode = std::move(stateCode);
    s.defaultState = std::move(stateName);
    return s;
}

} // namespace

// Another country gives 3 even without a state. Inside the store's country the state decides: the
// same one gives 1, a different one 2. With no state there is nothing to compare, so the current
// type stays, even Export for India. The return value tells whether the type changed, not whether
// it is valid.
TEST(PosSalesType, FollowsTheBillingPickersAgainstAnMpStore) {
    struct Case {
        const char *what;
        const char *country;
        const char *stateCode;  // nullptr: no billing state
        int before, after;
        bool changed;
    } cases[] = {
        {"Karnataka", "IN", "KA", 1, 2, true},
        {"Madhya Pradesh", "IN", "MP", 2, 1, true},
        {"United States", "US", "CA", 1, 3, true},
        {"United States, no state", "US", nullptr, 2, 3, true},
        {"India, no state, Inter-State", "IN", nullptr, 2, 2, false},
        {"India, no state, Export", "IN", nullptr, 3, 3, false},
        {"same type", "IN", "KA", 2, 2, false},
    };
    for (const auto &c : cases) {
        PosSaleModel m;
        m.saleType = c.before;
        m.billingCountry = country(c.country);
        m.billingState = c.stateCode ? state(c.stateCode, c.country) : std::nullopt;
        EXPECT_EQ(m.autoSyncSalesTypeFromBilling(), c.changed) << c.what;
        EXPECT_EQ(m.saleType, c.after) << c.what;
    }
    // The store's codes are compared trimmed and upper-cased.
    PosSaleModel m;
    // If the spaces or the lower case counted, " mp" would differ from MP and the type would stay
    // at 2.
    m.storeStateCode = " mp";
    m.storeCountryCodeName = "in ";
    m.saleType = 2;
    m.billingState = state("MP", "IN");
    EXPECT_TRUE(m.autoSyncSalesTypeFromBilling());
    EXPECT_EQ(m.saleType, 1);
    EXPECT_EQ(PosSaleModel::salesTypeLabel(m.saleType), "Intra-State");
    EXPECT_EQ(PosSaleModel::salesTypeLabel(2), "Inter-State");
    EXPECT_EQ(PosSaleModel::salesTypeLabel(3), "Export");
}

// Only the record is set here; the pickers keep their defaults. For type 1 the country is checked
// before the state, so a Californian address gets the country message and not the state one. The
// record's codes are trimmed and compared ignoring case, as " us" and "mp" show.
TEST(PosSalesType, WarningsComeFromTheBillingRecord) {
    struct Case {
        int type;
        PosAddressModel address;
        std::optional<QString> warning;
    } cases[] = {
        {1, addressIn("Karnataka", "KA", "IN"),
         "Billing state (Karnataka - KA) is outside Store state (Madhya Pradesh - MP). Intra-State requires same state."},
        {1, addressIn("California", "CA", "US"),
         "Billing country (US) != Store country (IN). Intra-State requires same state."},
        {2, addressIn("California", "CA", " us"), "Inter-State sales must be within the same country (IN)."},
        {2, addressIn("Madhya Pradesh", "mp", "IN"),
         "Billing state (Madhya Pradesh) is the same as Store state (Madhya Pradesh - MP). Inter-State requires "
         "different state."},
        {3, addressIn("Goa", "GA", "IN"), "Export sales require customer country outside IN."},
        {1, addressIn("Madhya Pradesh", "MP", "IN"), std::nullopt},
        {2, addressIn("Karnataka", "KA", "IN"), std::nullopt},
        {3, addressIn("Georgia", "GA", "US"), std::nullopt},
        {1, addressIn("", "", "IN"), std::nullopt},  // an empty state code never warns
        {2, addressIn("", "", "IN"), std::nullopt},
    };
    for (const auto &c : cases) {
        PosSaleModel m;
        m.saleType = c.type;
        m.billingAddress = c.address;
        EXPECT_EQ(m.getSalesTypeValidationWarning(), c.warning) << c.type << " " << c.address.stateCode.toStdString();
    }
    // An empty record warns nothing, whatever the type and pickers say.
    for (int type : {1, 2, 3}) {
        // The country code and line two are not among the fields that make a record non-empty, so
        // this US address still counts as blank for every type.
        PosSaleModel m;
        m.saleType = type;
        m.billingAddress.countryCode = "US";
        m.billingAddress.lineTwo = "only line two";
        m.billingCountry = country("US");
        EXPECT_EQ(m.getSalesTypeValidationWarning(), std::nullopt) << type;
    }
}

TEST(PosSalesType, ThePickerLeadsTheTypeWhileTheRecordLeadsTheWarning) {
    PosSaleModel m;
    m.billingAddress = addressIn("Madhya Pradesh", "MP", "IN");
    EXPECT_EQ(m.getSalesTypeValidationWarning(), std::nullopt);
    // Only the picker moves to the United States. The type follows it to Export while the record
    // still says India, and that mismatch is what the warning reports.
    m.billingCountry = country("United States");
    EXPECT_TRUE(m.autoSyncSalesTypeFromBilling());
    EXPECT_EQ(m.saleType, 3);
    EXPECT_EQ(m.getSalesTypeValidationWarning(), "Export sales require customer country outside IN.");
}

// The country may come from a code, a name or a dialling code, and blanks count as missing. The
// state is then sought inside that country, by code or by name, with the store's own state as the
// fallback. That fallback works only if the store's state belongs to the chosen country: dialling
// code 1 gives the US and no state, since MP is not found there.
TEST(PosSalesType, DefaultBillingGeography) {
    struct Case {
        const char *what;
        PosSettings settings;
        const char *country;
        std::optional<QString> state;
    } cases[] = {
        {"dialling 1 alone", defaultsOf("", "1", "", "", ""), "US", std::nullopt},
        {"India by name, GA", defaultsOf(" ", "", "India", "GA", ""), "IN", "GA"},
        {"US by name, GA", defaultsOf("", " ", "US", "GA", ""), "US", "GA"},
        {"state by name", defaultsOf("IN", "+91", "India", "", "Karnataka"), "IN", "KA"},
        {"the constructor defaults", PosSettings{}, "IN", "MP"},
        {"unknown state falls back to the store's", defaultsOf("IN", "", "", "ZZ", ""), "IN", "MP"},
        {"nothing set: the store's geography", defaultsOf("", "", "", "", ""), "IN", "MP"},
    };
    for (const auto &c : cases) {
        PosSaleModel m;
        m.applyDefaultBillingGeo(c.settings);
        EXPECT_EQ(m.billingCountry.code, c.country) << c.what;
        EXPECT_EQ(m.billingState ? std::optional<QString>(m.billingState->code) : std::nullopt, c.state) << c.what;
        // Delivery starts as a copy of the billing choice, and both the pickers and the records
        // must agree with it.
        EXPECT_EQ(m.deliveryCountry, m.billingCountry) << c.what;
        EXPECT_EQ(m.deliveryState, m.billingState) << c.what;
        EXPECT_EQ(m.billingAddress.countryCode, c.country) << c.what;
        EXPECT_EQ(m.deliveryAddress.dialingCode, m.billingCountry.dialCode) << c.what;
    }
    const PosSettings georgia = defaultsOf("", " ", "US", "GA", "");
    PosSaleModel m;
    m.applyDefaultBillingGeo(georgia);
    EXPECT_EQ(m.billingState->name, "Georgia");
    EXPECT_EQ(m.billingAddress.state, "Georgia");
    EXPECT_EQ(m.billingAddress.country, "United States");
    EXPECT_EQ(m.deliveryAddress.stateCode, "GA");

    // Without any default the store's own country is asked, by ISO code, else by dialling code.
    PosSaleModel store;
    // The ISO code is emptied so that the dialling code has to decide. "1" leads to the US, and
    // only there can NY be found as a state.
    store.storeCountryCodeName = "";
    store.storeCountryCode = "1";
    store.storeStateCode = "NY";
    store.applyDefaultBillingGeo(defaultsOf("", "", "", "", ""));
    EXPECT_EQ(store.billingCountry.code, "US");
    EXPECT_EQ(store.billingState->code, "NY");
}

// Neither the default state nor the store's MP exists in the US, so both state pickers end up
// empty. The billing record keeps its old state texts beside the new country, and the delivery
// record takes over those texts: its Goa is replaced by Kerala.
TEST(PosSalesType, DefaultUsForAnMpStoreLeavesTheStateFields) {
    PosSaleModel m;
    m.settings = defaultsOf("US", "", "", "", "Madhya Pradesh");
    m.billingAddress.state = "Kerala";
    m.billingAddress.stateCode = "KL";
    m.billingAddress.name = "typed";
    m.deliveryAddress.state = "Goa";
    m.deliveryAddress.stateCode = "GA";
    m.applyDefaultBillingGeo();  // the model's own settings
    EXPECT_EQ(m.billingCountry.code, "US");
    EXPECT_FALSE(m.billingState);
    EXPECT_FALSE(m.deliveryState);
    EXPECT_EQ(m.billingAddress.state, "Kerala");
    EXPECT_EQ(m.billingAddress.stateCode, "KL");
    EXPECT_EQ(m.billingAddress.countryCode, "US");
    EXPECT_EQ(m.billingAddress.name, "typed");  // the text fields stay
    EXPECT_EQ(m.deliveryAddress.state, "Kerala");
    EXPECT_EQ(m.deliveryAddress.stateCode, "KL");
    EXPECT_EQ(m.deliveryAddress.country, "United States");
    EXPECT_EQ(m.saleType, 1);  // not derived here
}

TEST(PosSalesType, StoreGeographyFromTheStoreRecordThenItsInfo) {
    PosSaleModel m;
    m.applyStoreGeo("Karnataka", "", "IN", "");
    EXPECT_EQ(m.storeState, "Karnataka");
    EXPECT_EQ(m.storeStateCode, "MP");  // empty values keep what was there
    // Empty and null values are skipped, so only the state code and the dialling code change. The
    // number 91 is stored as the text "91".
    m.applyStoreInfo(Json::parse(R"({"state":"","state_code":"KA","country_code_name":null,"country_code":91})"));
    EXPECT_EQ(m.storeState, "Karnataka");
    EXPECT_EQ(m.storeStateCode, "KA");
    EXPECT_EQ(m.storeCountryCodeName, "IN");
    EXPECT_EQ(m.storeCountryCode, "91");
    // Info that is not an object is ignored, even an array that happens to hold the word "state";
    // the last good values stay.
    m.applyStoreInfo(Json::parse(R"(["state","Goa"])"));
    m.applyStoreInfo(Json::parse(R"("Goa")"));
    EXPECT_EQ(m.storeState, "Karnataka");
}

} // namespace pos_sales_type_test
