// The sale's side of the page frame: the delivery type keeping a lone split in step, the
// sales-type notes, F9's empty cart and the switch between the layouts.
#include "features/store/pos/sale/pos_sale_fixture.h"

namespace pos_sale_frame_test {

using namespace pos_sale_testing;

namespace {

class PosSaleFrameTest : public PosSaleFixture {
protected:
    PosSaleController &billOf500() {
        auto &ctl = loaded({product(1, "Rice bag", "rice", std::nullopt, 500)});
        ctl.handleBarcodeOrQuickSubmit("rice");
        return ctl;
    }
    double loneSplit() { return c().bill().paymentSplits.at(0).amount; }
    void billTo(const char *stateCode) {
        c().editBill([stateCode](PosSaleModel &b) {
            b.billingAddress.name = QStringLiteral("Asha");
            b.billingAddress.lineOne = QStringLiteral("5 Lake View");
            b.billingAddress.stateCode = QString::fromLatin1(stateCode);
        });
    }
};

TEST_F(PosSaleFrameTest, EveryDeliveryTypeChangeKeepsALoneSplitInStep) {
    auto &ctl = billOf500();
    ctl.setDeliveryChargesController("50");
    ASSERT_EQ(loneSplit(), 500);

    ctl.setDeliveryType(2);
    EXPECT_EQ(ctl.bill().deliveryCharges(), 50);
    EXPECT_EQ(loneSplit(), 550);

    // The reload puts the settings' Self Pickup back with the line still on the bill.
    fakes.settings->stored.defaultDeliveryType = 1;
    load();
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(ctl.bill().deliveryType, 1);
    EXPECT_EQ(loneSplit(), 500);
    EXPECT_EQ(ctl.bill().paymentsTotal(), ctl.bill().payableNow());

    // A reload to Home Delivery adds the charge the same way.
    fakes.settings->stored.defaultDeliveryType = 2;
    load();
    EXPECT_EQ(loneSplit(), 550);

    // The bill as reloaded passes the payment check of placing.
    fakes.settings->stored.defaultDeliveryType = 1;
    load();
    ASSERT_EQ(loneSplit(), 500);
    testing_support::awaitOrFail(ctl.placeOrder());
    for (const PosSnackBar &bar : fakes.messages->bars)
        EXPECT_FALSE(bar.text.startsWith(QStringLiteral("Payment mismatch"))) << bar.text.toStdString();
    ASSERT_EQ(fakes.mutations->calls.size(), 1u);
    EXPECT_EQ(fakes.mutations->calls[0].op, "pos.create");

    // Two splits are the cashier's.
    steady->advanceMillis(1000);
    ctl.handleBarcodeOrQuickSubmit("rice");
    ctl.setDeliveryChargesController("50");
    ctl.editBill([](PosSaleModel &b) { b.paymentSplits = {PaymentSplit{"CASH", 100, ""}, PaymentSplit{"UPI", 50, ""}}; });
    ctl.setDeliveryType(1);
    EXPECT_EQ(ctl.bill().paymentSplits[0].amount, 100);
    EXPECT_EQ(ctl.bill().paymentSplits[1].amount, 50);
}

TEST_F(PosSaleFrameTest, SalesTypeChoiceNotesAWrongBillingStateButKeepsTheChoice) {
    struct Case {
        const char *billingState;  // nullptr: empty address
        int type;
        const char *note;          // nullptr: none
    } cases[] = {
        {"KA", 1, "Note: Billing address is outside Madhya Pradesh (MP). Intra-State requires same state."},
        {"MP", 1, nullptr},
        {"MP", 2, "Note: Billing address is in Madhya Pradesh. Inter-State requires state outside Madhya Pradesh."},
        {"KA", 2, nullptr},
        {"", 1, nullptr},
        {nullptr, 1, nullptr},
        {nullptr, 2, nullptr},
    };
    auto &ctl = billOf500();
    for (const Case &k : cases) {
        ctl.clearAddress();
        if (k.billingState) billTo(k.billingState);
        ctl.editBill([](PosSaleModel &b) { b.paymentSplits = {PaymentSplit{"CASH", 1, ""}}; });
        fakes.messages->bars.clear();
        ctl.chooseSaleType(k.type == 1 ? 2 : 1);
        fakes.messages->bars.clear();
        ctl.chooseSaleType(k.type);
        const std::string label = std::string(k.billingState ? k.billingState : "(empty)") + " " + std::to_string(k.type);
        EXPECT_EQ(ctl.bill().saleType, k.type) << label;
        // The payment splits are not touched by the sales type.
        EXPECT_EQ(ctl.bill().paymentSplits.at(0).amount, 1) << label;
        if (k.note) {
            ASSERT_EQ(fakes.messages->bars.size(), 1u) << label;
            EXPECT_EQ(fakes.messages->bars[0].text, QString::fromUtf8(k.note)) << label;
            EXPECT_EQ(fakes.messages->bars[0].duration, std::chrono::milliseconds(2000)) << label;
        } else {
            EXPECT_TRUE(fakes.messages->bars.empty()) << label;
        }
    }
}

TEST_F(PosSaleFrameTest, ClearCartEmptiesTheBillAndTheLoneSplitFollows) {
    auto &ctl = billOf500();
    ctl.setPackagingController("20");
    ctl.setPhoneController("9876543210");
    ctl.clearCart();
    EXPECT_TRUE(cart().empty());
    EXPECT_EQ(loneSplit(), 20);
    EXPECT_EQ(ctl.bill().packagingController, "20");
    EXPECT_EQ(ctl.phoneController(), "9876543210");
}

TEST_F(PosSaleFrameTest, SwitchingTheLayoutSavesOnceAndExpandsTheCustomerSection) {
    auto &ctl = billOf500();
    const int generation = ctl.scanFocusGeneration();
    testing_support::awaitOrFail(ctl.setPosUiMode("legacy"));
    EXPECT_EQ(ctl.settings().posUiMode, "legacy");
    EXPECT_TRUE(ctl.customerSectionExpanded());
    EXPECT_GT(ctl.scanFocusGeneration(), generation);
    ASSERT_EQ(fakes.settings->saves.size(), 1u);
    EXPECT_EQ(fakes.settings->saves[0].posUiMode, "legacy");
    EXPECT_EQ(fakes.settings->layoutWrites, (std::vector<std::string>{"legacy"}));
    EXPECT_EQ(cart().size(), 1u);

    // The same mode again saves nothing.
    testing_support::awaitOrFail(ctl.setPosUiMode("legacy"));
    EXPECT_EQ(fakes.settings->saves.size(), 1u);
    EXPECT_EQ(fakes.settings->layoutWrites.size(), 1u);

    // Anything but "legacy" is the standard layout; the section stays expanded.
    testing_support::awaitOrFail(ctl.setPosUiMode("Legacy"));
    EXPECT_EQ(ctl.settings().posUiMode, "standard");
    EXPECT_TRUE(ctl.customerSectionExpanded());
    EXPECT_EQ(fakes.settings->layoutWrites, (std::vector<std::string>{"legacy", "standard"}));
}

TEST_F(PosSaleFrameTest, AFailingSaveStillSwitches) {
    auto &ctl = billOf500();
    fakes.settings->failSave = "disk full";
    fakes.settings->failPreferences = true;
    testing_support::awaitOrFail(ctl.setPosUiMode("legacy"));
    EXPECT_EQ(ctl.settings().posUiMode, "legacy");
    EXPECT_EQ(fakes.settings->saves.size(), 1u);
    EXPECT_EQ(fakes.settings->layoutWrites.size(), 1u);
    EXPECT_TRUE(fakes.messages->bars.empty());
}

TEST_F(PosSaleFrameTest, WholesaleOfferedFollowsTheAccountsRecordOfTheStore) {
    auto &ctl = make();
    fakes.session->storeList = {sellerStore(3, true)};
    load();
    EXPECT_TRUE(ctl.wholesaleOffered());  // not in the list: the loaded flag
    fakes.session->storeList = {sellerStore(kStore, false)};
    EXPECT_FALSE(ctl.wholesaleOffered());
    fakes.session->storeList = {sellerStore(kStore, true)};
    EXPECT_TRUE(ctl.wholesaleOffered());
}

} // namespace

} // namespace pos_sale_frame_test
