// The customer of the bill: live lookup, offline match, placeholder, creation, the
// quick "Add Customer" dialog and the walk-in names.
#include "data/local/app_database.h"
#include "features/store/pos/sale/dialogs/pos_customer_dialogs.h"
#include "features/store/pos/sale/pos_sale_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pos_sale_customer_test {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;

namespace {

class PosSaleCustomerTest : public PosSaleFixture {
protected:
    void SetUp() override {
        PosSaleFixture::SetUp();
        env.openDatabase();
    }
    QString lastBar() { return fakes.messages->bars.empty() ? QString() : fakes.messages->bars.back().text; }
    int64_t cachedRows(const std::string &phone) {
        const Json r = awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT COUNT(*) AS n FROM local_customers WHERE store_id = ? AND phone = ?", sqldb::args(kStore, phone)));
        return json_util::asInt(json_util::get(r, "n")).value_or(-1);
    }
    Json customer(const char *phone, double wallet) {
        Json c = Json::object();
        c["name"] = "Asha Verma";
        c["phone"] = phone;
        c["dialing_code"] = "91";
        c["wallet_balance"] = wallet;
        c["cc_enabled"] = true;
        c["cc_limit"] = 5000;
        return c;
    }
    std::string lookupUrl() { return "/api/desktop/stores/7/pos/customer-lookup"; }
};

TEST_F(PosSaleCustomerTest, FoundOnlineFillsTheBillAndIsRememberedEachTime) {
    Json cust = customer("9876543210", 250);
    Json home = Json::object();
    home["is_primary"] = true;
    home["name"] = "Home";
    home["line_one"] = "21 New Market";
    home["city"] = "Indore";
    home["state_code"] = "MP";
    home["zip_code"] = 452001;  // a number must not lose the found customer
    cust["addresses"] = Json::array({home});
    server.addCustomer(kStore, cust);
    load();
    c().setPhoneController(" +91-98765 43210 ");
    c().setAddressIdController("5");
    awaitOrFail(c().lookupCustomerLive());
    const auto reqs = server.requestsTo("GET", lookupUrl());
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].queryValue("phone"), "919876543210");
    ASSERT_TRUE(c().customer());
    EXPECT_TRUE(c().customer()->registered);
    EXPECT_EQ(c().customer()->name, "Asha Verma");
    EXPECT_EQ(c().customer()->savedAddressCount, 1);
    EXPECT_EQ(c().bill().billingAddress.pincode, "452001");
    EXPECT_EQ(c().billingCityController(), "Indore");
    EXPECT_TRUE(c().bill().useGiftWallet);
    EXPECT_TRUE(c().addressIdController().isEmpty());
    EXPECT_EQ(c().customerNameController(), "Asha Verma");
    EXPECT_FALSE(c().customerLookupBusy());
    EXPECT_EQ(lastBar(), QString("Found Online: Asha Verma | Wallet: ₹250.00 | CC Limit: ₹5,000.00"));
    awaitOrFail(c().lookupCustomerLive());
    EXPECT_EQ(cachedRows("919876543210"), 2);
}

TEST_F(PosSaleCustomerTest, InnerDataAndTheFirstSavedAddress) {
    Json data = customer("1", 0);
    data["found"] = true;
    data["id"] = "41";
    Json first = Json::object();
    first["line_one"] = "First";
    first["city"] = "Bhopal";
    Json second = first;
    second["line_one"] = "Second";
    data["addresses"] = Json::array({first, second});
    Json wrapped = Json::object();
    wrapped["data"] = data;
    server.scriptOnce("GET", lookupUrl(), FakeMarketplace::ok(wrapped));
    load();
    c().setPhoneController("1");
    awaitOrFail(c().lookupCustomerLive());
    ASSERT_TRUE(c().customer());
    EXPECT_EQ(c().customer()->id, 41);
    EXPECT_EQ(c().bill().billingAddress.lineOne, "First");
    EXPECT_EQ(c().customer()->savedAddressCount, 1);
    EXPECT_FALSE(c().bill().useGiftWallet);  // a balance of 0 ticks nothing
}

TEST_F(PosSaleCustomerTest, OfflineMatchHasNoAccountId) {
    awaitOrFail(AppDatabase::instance().execute(
        "INSERT INTO local_customers (store_id, name, phone) VALUES (7, 'Meena', '919876543210')"));
    load();
    c().setPhoneController("98765 43210");  // part of the cached number
    awaitOrFail(c().lookupCustomerLive());  // the fake answers found false
    ASSERT_TRUE(c().customer());
    EXPECT_EQ(c().customer()->name, "Meena");
    EXPECT_FALSE(c().customer()->id);
    EXPECT_FALSE(c().customer()->registered);
    EXPECT_EQ(c().billingPhoneController(), "9876543210");
    EXPECT_EQ(lastBar(), "Matched local customer: Meena (Offline)");
    EXPECT_EQ(fakes.messages->dialogs, 0);
}

TEST_F(PosSaleCustomerTest, NotFoundOffersCreationAndAFailedSearchDoesNot) {
    load();
    QString body;
    fakes.messages->answer = [&](QDialog *d) -> std::optional<int> {
        if (auto *l = d->findChild<QLabel *>("notFoundBody")) body = l->text();
        return QDialog::Rejected;
    };
    c().setPhoneController("123");
    awaitOrFail(c().lookupCustomerLive());
    EXPECT_EQ(c().customer()->name, "Customer (123)");
    EXPECT_EQ(c().billingNameController(), "Customer (123)");
    EXPECT_EQ(body, "No Zentora account for +91 123.\n\nCash / walk-in can continue.\nFor CC / Gift Wallet, create a "
                    "new customer now (live API).");
    EXPECT_EQ(fakes.messages->dialogs, 1);

    server.scriptOnce("GET", lookupUrl(), FakeMarketplace::fail(500, "Server Error"));
    awaitOrFail(c().lookupCustomerLive());
    EXPECT_EQ(fakes.messages->dialogs, 1);
    EXPECT_EQ(lastBar(), "Customer search failed: Server Error");
    EXPECT_EQ(fakes.messages->bars.back().tone, PosSnackTone::red);
    EXPECT_EQ(c().customer()->name, "Customer (123)");

    c().setPhoneController(" - ");
    awaitOrFail(c().lookupCustomerLive());
    EXPECT_EQ(lastBar(), "Please enter customer mobile number to search.");
}

TEST_F(PosSaleCustomerTest, CreateThroughTheDialogs) {
    load();
    c().chooseCustomerCountry(geo_constants::findCountry("US").label());
    env.clock()->setSeconds(QDateTime(QDate(2025, 6, 1), QTime(12, 0)).toSecsSinceEpoch());
    int step = 0;
    QString birth;
    fakes.messages->answer = [&](QDialog *d) -> std::optional<int> {
        ++step;
        if (step == 1) return QDialog::Accepted;  // "Create New Customer"
        auto *dialog = dynamic_cast<PosCreateCustomerDialog *>(d);
        EXPECT_TRUE(dialog);
        EXPECT_EQ(d->width(), PosCreateCustomerDialog::kWidth);
        birth = d->findChild<QLineEdit *>("birthDate")->text();
        d->findChild<QLineEdit *>("firstName")->setText(" Jo ");
        d->findChild<QPushButton *>("createButton")->click();  // no last name
        EXPECT_EQ(lastBar(), "First and last name required");
        EXPECT_FALSE(d->result() == QDialog::Accepted);
        d->findChild<QLineEdit *>("lastName")->setText("Doe");
        d->findChild<QComboBox *>("gender")->setCurrentIndex(1);
        d->findChild<QPushButton *>("createButton")->click();
        return d->result();
    };
    c().setPhoneController("5550100");
    awaitOrFail(c().lookupCustomerLive());
    EXPECT_EQ(birth, QDate(2025, 6, 1).addDays(-9125).toString(Qt::ISODate));
    const auto creates = server.requestsTo("POST", "/api/desktop/stores/7/pos/customer-create");
    ASSERT_EQ(creates.size(), 1u);
    const Json body = creates[0].json();
    EXPECT_EQ(body["first_name"], "Jo");
    EXPECT_EQ(body["gender"], "Female");
    EXPECT_EQ(body["dialing_code"], "1");
    EXPECT_EQ(body["country"], "United States");
    EXPECT_EQ(body["country_code"], "US");
    ASSERT_TRUE(c().customer());
    EXPECT_TRUE(c().customer()->registered);
    EXPECT_EQ(c().customer()->name, "Jo Doe");
    EXPECT_EQ(lastBar(), "Customer created: Jo Doe");
    EXPECT_EQ(cachedRows("5550100"), 1);
    EXPECT_FALSE(c().customerLookupBusy());
}

TEST_F(PosSaleCustomerTest, RefusedCreationKeepsThePlaceholder) {
    load();
    fakes.messages->answer = [&](QDialog *d) -> std::optional<int> {
        d->findChild<QLineEdit *>("firstName")->setText("Jo");
        d->findChild<QLineEdit *>("lastName")->setText("Doe");
        return QDialog::Accepted;
    };
    server.scriptOnce("POST", "/api/desktop/stores/7/pos/customer-create", FakeMarketplace::fail(422, "Phone taken"));
    awaitOrFail(c().createCustomerLive("123"));
    EXPECT_EQ(lastBar(), "Phone taken");
    FakeMarketplace::Script empty;
    empty.status = 500;
    empty.body = "{\"success\":false,\"message\":\"\"}";
    server.scriptOnce("POST", "/api/desktop/stores/7/pos/customer-create", empty);
    awaitOrFail(c().createCustomerLive("123"));
    EXPECT_FALSE(c().customer());
}

TEST_F(PosSaleCustomerTest, QuickAddKeepsTheTypedName) {
    server.addCustomer(kStore, customer("9876543210", 0));
    load();
    fakes.messages->answer = [&](QDialog *d) -> std::optional<int> {
        EXPECT_EQ(d->width(), PosAddCustomerDialog::kWidth);
        EXPECT_EQ(d->findChild<QLineEdit *>("customerName")->text(), "Walk-in Customer - Parcel");
        d->findChild<QLineEdit *>("customerName")->setText("Asha V");
        d->findChild<QLineEdit *>("customerMobile")->setText("98765 43210");
        return QDialog::Accepted;
    };
    awaitOrFail(c().showAddCustomerQuickDialog());
    EXPECT_EQ(c().phoneController(), "9876543210");
    EXPECT_EQ(c().customerNameController(), "Asha V");
    ASSERT_TRUE(c().customer());
    EXPECT_EQ(c().customer()->name, "Asha Verma");
    EXPECT_TRUE(c().customerSectionExpanded());
}

TEST_F(PosSaleCustomerTest, WalkInNamesAndTheCardsClose) {
    load();
    EXPECT_EQ(c().defaultWalkInName(), "Walk-in Customer - Parcel");
    PosFloorChip seat;
    seat.floorSeatId = 3;
    c().setFloorChip(seat);
    EXPECT_EQ(c().defaultWalkInName(), "Walk-in Customer");
    c().applyDefaultWalkInName();
    EXPECT_EQ(c().customerNameController(), "Walk-in Customer");
    c().setCustomerNameController("Ravi");
    c().applyDefaultWalkInName();
    EXPECT_EQ(c().customerNameController(), "Ravi");

    c().setPhoneController("123");
    c().editBill([](PosSaleModel &b) {
        b.customer = PosCustomerData{};
        b.useGiftWallet = true;
    });
    c().clearCustomer();
    EXPECT_FALSE(c().customer());
    EXPECT_EQ(c().customerNameController(), "Walk-in Customer");
    EXPECT_TRUE(c().phoneController().isEmpty());
    EXPECT_FALSE(c().bill().useGiftWallet);
}

} // namespace

} // namespace pos_sale_customer_test
