// The sale screen's addresses: the one-line texts, the field/record syncs, the saved
// address, the load by Address ID and the editor's controls.
#include "features/store/pos/sale/pos_sale_address.h"
#include "features/store/pos/sale/pos_sale_fixture.h"

namespace pos_sale_address_test {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;

namespace {

class PosSaleAddressTest : public PosSaleFixture {
protected:
    QString lastBar() { return fakes.messages->bars.empty() ? QString() : fakes.messages->bars.back().text; }
    Json saved(int64_t id) {
        Json m = Json::object();
        m["id"] = id;
        m["name"] = "Home";
        m["line_one"] = "5 Lake View";
        m["city"] = "Bhopal";
        m["state"] = "Madhya Pradesh";
        m["state_code"] = "MP";
        m["zip_code"] = 462001;  // a number, as some servers send it
        return m;
    }
};

TEST(PosAddressText, OneLinesAndThePrintedLine) {
    PosAddressModel a;
    a.name = "Asha";
    a.lineOne = "5 Lake View";
    a.city = "Bhopal";
    a.stateCode = "MP";
    a.pincode = "462 001";
    EXPECT_EQ(pos_address_text::oneLine(a), "Asha — 5 Lake View, Bhopal, MP, 462 001");
    a.name.clear();
    EXPECT_EQ(pos_address_text::oneLine(a), "5 Lake View, Bhopal, MP, 462 001");
    EXPECT_EQ(pos_address_text::printableLine(a), "5 Lake View, Bhopal, Madhya Pradesh (MP), 462 001, India");
    PosAddressModel headOnly;
    headOnly.name = " Asha ";
    headOnly.phone = "98";
    headOnly.state.clear();
    headOnly.stateCode.clear();
    EXPECT_EQ(pos_address_text::oneLine(headOnly), "Asha · 98");

    Json m = Json::object();
    m["id"] = 7;
    m["name"] = "Home";
    m["is_primary"] = true;
    m["line_one"] = "5 Lake View";
    m["city"] = "Bhopal";
    m["state_code"] = "MP";
    EXPECT_EQ(pos_address_text::savedOneLine(m), "Home · Default · ID 7 — 5 Lake View, Bhopal, MP");
    m["zip_code"] = 462001;  // not a text: left out
    m["state_code"] = nullptr;
    m["state"] = "Madhya Pradesh";
    EXPECT_EQ(pos_address_text::savedOneLine(m), "Home · Default · ID 7 — 5 Lake View, Bhopal, Madhya Pradesh");

    EXPECT_EQ(pos_address_text::savedCountHint(1), "No default address");
    EXPECT_EQ(pos_address_text::savedCountHint(3), "3 saved — load by ID");
}

TEST_F(PosSaleAddressTest, SavedAddressFillsBillingAndDeliveryAndDerivesTheType) {
    load();
    Json ka = saved(9);
    ka["state"] = "Karnataka";
    ka["state_code"] = "";  // found by its name
    c().selectSavedAddress(ka);
    EXPECT_EQ(c().billingPincodeController(), "462001");
    EXPECT_EQ(c().bill().billingAddress.id, 9);
    ASSERT_TRUE(c().bill().billingState);
    EXPECT_EQ(c().bill().billingState->code, "KA");
    EXPECT_EQ(c().deliveryLine1Controller(), "5 Lake View");
    EXPECT_EQ(c().bill().saleType, 2);
}

TEST_F(PosSaleAddressTest, LoadByIdChecksTheMobileFirstThenTheId) {
    load();
    c().setAddressIdController("7");
    awaitOrFail(c().loadAddressById());
    EXPECT_EQ(lastBar(), "Enter customer mobile number first.");
    c().setPhoneController("98765 43210");
    for (const char *id : {"0", "", "x1"}) {
        c().setAddressIdController(id);
        awaitOrFail(c().loadAddressById());
        EXPECT_EQ(lastBar(), "Enter a valid Address ID.") << id;
    }
    EXPECT_EQ(fakes.beeps->errors, 4);
    EXPECT_TRUE(server.requests().empty() ||
                server.requestsTo("GET", "/api/desktop/stores/7/pos/customer-address").empty());
}

TEST_F(PosSaleAddressTest, LoadByIdAppliesTheAddressAndNarrowsTheCustomer) {
    Json cust = Json::object();
    cust["name"] = "Asha";
    cust["phone"] = "9876543210";
    cust["dialing_code"] = "91";
    Json a = saved(7);
    cust["addresses"] = Json::array({a});
    server.addCustomer(kStore, cust);
    load();
    PosCustomerData known;
    known.name = "Asha";
    known.savedAddressCount = 3;
    c().editBill([&](PosSaleModel &b) { b.customer = known; });
    c().setPhoneController(" 98765-43210 ");
    c().setAddressIdController(" 7 ");
    c().setAddressEditorOpen(true);
    awaitOrFail(c().loadAddressById());
    EXPECT_EQ(lastBar(), "Address #7 loaded.");
    const auto reqs = server.requestsTo("GET", "/api/desktop/stores/7/pos/customer-address");
    ASSERT_EQ(reqs.size(), 1u);
    const auto pairs = reqs[0].queryPairs();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"phone", "9876543210"}));
    EXPECT_EQ(pairs[1].first, "address_id");
    EXPECT_EQ(pairs[2].first, "dialing_code");
    EXPECT_EQ(c().billingLine1Controller(), "5 Lake View");
    EXPECT_EQ(c().bill().billingAddress.pincode, "462001");
    EXPECT_FALSE(c().addressEditorOpen());
    EXPECT_FALSE(c().addressIdLoading());
    ASSERT_TRUE(c().customer());
    EXPECT_EQ(c().customer()->addresses.size(), 1u);
    EXPECT_EQ(c().customer()->savedAddressCount, 3);
}

TEST_F(PosSaleAddressTest, LoadByIdFailuresLeaveTheAddressAlone) {
    load();
    c().setPhoneController("9876543210");
    c().setAddressIdController("7");
    Json noAddress = Json::object();
    noAddress["address"] = "none";
    server.scriptOnce("GET", "/api/desktop/stores/7/pos/customer-address", FakeMarketplace::ok(noAddress));
    awaitOrFail(c().loadAddressById());
    EXPECT_EQ(lastBar(), "Address not found.");
    awaitOrFail(c().loadAddressById());  // the fake knows no such customer
    EXPECT_EQ(lastBar(), "Customer not found.");
    EXPECT_TRUE(c().bill().billingAddress.isEmpty());
    EXPECT_FALSE(c().addressIdLoading());
}

TEST_F(PosSaleAddressTest, BillingCountryKeepsTheStateCodeOnlyWhereItExists) {
    load();
    c().chooseBillingState(geo_constants::findState("GA", "IN"));
    c().chooseBillingCountry(geo_constants::findCountry("US"));
    ASSERT_TRUE(c().bill().billingState);
    EXPECT_EQ(c().bill().billingState->name, "Georgia");
    EXPECT_EQ(c().bill().saleType, 3);
    c().chooseBillingCountry(geo_constants::findCountry("IN"));
    c().chooseBillingState(geo_constants::findState("MP", "IN"));
    c().chooseBillingCountry(geo_constants::findCountry("US"));
    EXPECT_FALSE(c().bill().billingState);
}

TEST_F(PosSaleAddressTest, EditorControls) {
    load();
    c().setCustomerNameController("Asha");
    c().setPhoneController("98765");
    c().newAddress();  // empty billing address: nothing is copied in
    EXPECT_TRUE(c().addressEditorOpen());
    EXPECT_TRUE(c().billingNameController().isEmpty());
    EXPECT_EQ(c().bill().billingAddress.stateCode, "MP");

    c().setBillingLine1Controller("12 Brigade Road");
    c().setBillingCityController(" Bengaluru ");
    c().chooseBillingState(geo_constants::findState("KA", "IN"));
    c().saveAndApplyAddress();
    EXPECT_EQ(lastBar(), "Address configured: Karnataka (KA). Sales Type: Inter-State");
    EXPECT_EQ(fakes.messages->bars.back().duration, std::chrono::milliseconds(2000));
    EXPECT_EQ(c().bill().billingAddress.name, "Asha");  // filled from the customer fields
    EXPECT_EQ(c().bill().billingAddress.phone, "98765");
    EXPECT_EQ(c().bill().billingAddress.city, "Bengaluru");
    EXPECT_EQ(c().bill().deliveryAddress, c().bill().billingAddress);
    EXPECT_FALSE(c().addressEditorOpen());

    // Cancel keeps typed texts; Edit brings the record back.
    c().toggleAddressEditor();
    c().setBillingCityController("Mysuru");
    c().cancelAddressEditor();
    EXPECT_EQ(c().billingCityController(), "Mysuru");
    c().editAddress();
    EXPECT_EQ(c().billingCityController(), "Bengaluru");

    // A separate delivery address, then back to same-as-billing.
    c().chooseSameAsBilling(false);
    c().setDeliveryCityController("Pune");
    c().chooseDeliveryCountry(geo_constants::findCountry("US"));
    EXPECT_EQ(c().bill().saleType, 2);  // the delivery side never changes the type
    c().chooseSameAsBilling(std::nullopt);
    EXPECT_TRUE(c().sameAsBilling());
    EXPECT_EQ(c().deliveryCityController(), "Bengaluru");

    c().clearAddress();
    EXPECT_TRUE(c().bill().billingAddress.isEmpty());
    EXPECT_TRUE(c().billingLine1Controller().isEmpty());
    c().addAddress();
    EXPECT_EQ(c().billingNameController(), "Asha");
    EXPECT_EQ(c().billingPhoneController(), "98765");
}

TEST_F(PosSaleAddressTest, EnterInTheAddressIdStartsALoad) {
    load();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
    EXPECT_FALSE(c().onAddressIdKey(release));
    EXPECT_FALSE(c().onAddressIdKey(digit));
    EXPECT_TRUE(c().onAddressIdKey(enter));
    EXPECT_EQ(lastBar(), "Enter customer mobile number first.");
}

} // namespace

} // namespace pos_sale_address_test
