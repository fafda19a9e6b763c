// Placing a sale through the controller over scripted ports: the checks in their order,
// the bill number and approval, the store call, the success steps, and the mends (one
// press one sale, no negative payments, a sale not saved says so, the delivery charge on
// the invoice).
#include "core/constants/geo_constants.h"
#include "features/store/pos/sale/dialogs/pos_handshake_dialog.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "pos_sale_fixture.h"

#include <QLabel>
#include <QRegularExpression>

namespace pos_place_order_test {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;

namespace {

// The approval test counts the handshake requests by this path. The 7 in it is the store's id, the
// same one that leads the bill numbers such as 7-2.
constexpr const char *kCreatePath = "/api/desktop/stores/7/pos/cc-handshake";

// An unregistered buyer gets no id at all. The defaults leave credit enabled with 0 available, so
// a test about the credit limit has to pass its own amount.
PosCustomerData customer(bool registered = true, bool ccEnabled = true, double ccAvailable = 0) {
    PosCustomerData c;
    c.id = registered ? std::optional<int64_t>(5) : std::nullopt;
    c.name = "Asha";
    c.phone = "98000000";
    c.registered = registered;
    c.ccEnabled = ccEnabled;
    c.ccAvailable = ccAvailable;
    return c;
}

// A label that isn't found gives an empty string, so the test fails on the compared text instead
// of on a null pointer.
QString labelText(QDialog *d, const char *name) {
    auto *l = d->findChild<QLabel *>(name);
    return l ? l->text() : QString();
}

// Every test drives the controller with dialogs answered from the fields below: a test sets an
// outcome before place() and afterwards reads the titles and texts the dialogs left behind. The
// fakes count what reached the settings, the shift, the store and the printer.
class PosPlaceOrderTest : public PosSaleFixture {
protected:
    void SetUp() override {
        PosSaleFixture::SetUp();
        fakes.settings->stored.roundOffType = 3;  // no automatic round-off: the amounts stay as typed
        // The outcomes are read when a dialog opens, so a test can change them between two presses
        // without setting the handler again. Each title is recorded before the branches, which
        // lets a test check which dialogs came and in what order. An empty outcome stands for a
        // dialog that was dismissed.
        fakes.messages->answer = [this](QDialog *d) -> std::optional<int> {
            titles.push_back(d->windowTitle());
            if (qobject_cast<PosHandshakeWaitDialog *>(d)) return approval;
            if (auto *done = qobject_cast<PosSaleCompletedDialog *>(d)) {
                completedBill = labelText(done, "saleCompletedBill");
                completedPayment = labelText(done, "saleCompletedPayment");
                return completedOutcome;
            }
            if (d->windowTitle() == "Sales Type Warning") {
                warningDetail = labelText(d, "salesTypeDetail");
                return warningAnswer;
            }
            // Dialogs not handled above, such as the missing account notice, keep their text for
            // the test and are closed with 1.
            if (auto *t = d->findChild<QLabel *>("noticeText")) noticeTexts.push_back(t->text());
            return 1;
        };
    }
    // A loaded bill of one line at `price`.
    PosSaleController &bill(double price) {
        // The fakes keep their counts when a test calls this again, so the numbers expected after
        // a second bill are totals for the whole test.
        auto &ctl = loaded({product(1, "Rice 5kg", "8901", std::nullopt, price)});
        ctl.addProductToCart(ctl.products().front());
        return ctl;
    }
    // Pays `paidNow` now and the rest on credit.
    void onCredit(double paidNow, std::optional<PosCustomerData> buyer, QString mobile = "98000000") {
        c().setPhoneController(mobile);
        c().editBill([&](PosSaleModel &b) {
            b.customer = buyer;
            // With full advance off, the typed advance is what is paid now and the remainder
            // becomes credit: at a price of 100.30 with 100 paid, the credit is 0.30.
            b.fullAdvance = false;
            b.advanceController = QString::number(paidNow, 'f', 2);
            b.remainingOnCredit = true;
            // Runs last, once the other fields are set, so that the payment follows the new amount
            // paid now. A stale payment would be refused as a mismatch before the credit rules are
            // reached.
            b.syncPaymentAmount();
        });
    }
    // The payments are put in without a sync, so a test can make them disagree with the payable.
    void splits(std::vector<PaymentSplit> s) {
        c().editBill([&](PosSaleModel &b) { b.paymentSplits = std::move(s); });
    }
    // Returns when the order task has ended. Work that the sale starts on the side, such as
    // counting the held bills, may still be running, and tests that need it poll for it.
    void place() { awaitOrFail(c().placeOrder()); }
    // The last bill number taken; 0 means that no sale has got that far. The preview shows one
    // more than this.
    int64_t counter() const { return fakes.settings->billCounter; }
    // Counts each attempt to store a sale, including those the store refused or failed.
    size_t applies() const { return fakes.mutations->calls.size(); }
    std::vector<PosSnackBar> &bars() { return fakes.messages->bars; }

    std::optional<int> approval = 1;
    std::optional<int> completedOutcome;  // Esc: like "Done"
    std::optional<int> warningAnswer;
    std::vector<QString> titles;
    std::vector<QString> noticeTexts;
    QString completedBill, completedPayment, warningDetail;
};

TEST_F(PosPlaceOrderTest, AnEmptyCartSaysSoWithoutABeep) {
    load();
    place();
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], (PosSnackBar{"Cart is empty. Add products to place an order.", PosSnackTone::standard}));
    EXPECT_EQ(fakes.beeps->errors, 0);
    // The cart is tested before the shift, so an empty bill never asks the cashier to open one.
    EXPECT_EQ(fakes.shift->ensureCalls, 0);
    EXPECT_EQ(counter(), 0);
}

TEST_F(PosPlaceOrderTest, NoOpenShiftStopsSilently) {
    bill(100);
    fakes.shift->open = false;
    place();
    // The shift is asked for once, and a refusal ends the press before a bill number is taken. The
    // line stays on the bill for a later press.
    EXPECT_EQ(fakes.shift->ensureCalls, 1);
    EXPECT_TRUE(bars().empty());
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(applies(), 0u);
    EXPECT_EQ(c().bill().cart.size(), 1u);
}

TEST_F(PosPlaceOrderTest, ASmallCreditNeedsMobileAccountAndApprovalButNotTheCreditTests) {
    // The same bill meets one gate after another: first the mobile number, then the linked
    // account, then the buyer's approval. Its credit of 0.30 is below half a rupee, so the limit
    // and enabled tests don't apply.
    bill(100.30);
    // Seven characters after trimming.
    onCredit(100, customer(true, false, 0), "  9800000 ");
    // Compared with a tolerance because 100.30 - 100 is not exactly 0.30 in binary floating point.
    ASSERT_NEAR(c().bill().ccAmount(), 0.30, 1e-9);
    // With its spaces the mobile is ten characters long, so a length test on the untrimmed text
    // would let it pass.
    place();
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], (PosSnackBar{"Customer mobile is required for CC / Gift Wallet payment.", PosSnackTone::red}));
    EXPECT_TRUE(c().customerSectionExpanded());
    EXPECT_EQ(fakes.beeps->errors, 1);

    // Folded again by hand, otherwise the section left open by the first refusal would satisfy the
    // next check on its own.
    c().setCustomerSectionExpanded(false);
    onCredit(100, customer(false, false, 0), "98000000");
    place();
    EXPECT_EQ(titles, (std::vector<QString>{"User not found"}));
    ASSERT_EQ(noticeTexts.size(), 1u);
    EXPECT_EQ(noticeTexts[0], "No Zentora account linked for this customer.\n\nAsk them to create an account, then "
                              "Find Customer again before using CC / Gift Wallet.");
    EXPECT_TRUE(c().customerSectionExpanded());
    EXPECT_EQ(fakes.beeps->errors, 2);
    // Both refusals came before the numbering, so no bill number was lost to them.
    EXPECT_EQ(counter(), 0);

    // Credit not enabled and none available: 0.30 still goes to the buyer's approval.
    onCredit(100, customer(true, false, 0));
    approval = 0;  // the cashier cancels the wait
    place();
    // The request went out and a number was taken before the wait ended. Cancelling then stops the
    // sale short of the store, which leaves a gap in the numbering.
    EXPECT_EQ(server.requestsTo("POST", kCreatePath).size(), 1u);
    EXPECT_EQ(counter(), 1);  // the number stays used
    EXPECT_EQ(applies(), 0u);
    EXPECT_FALSE(c().placing());

    // Approved: the next bill number, with the handshake id in the record.
    approval = 1;
    place();
    EXPECT_EQ(counter(), 2);
    ASSERT_EQ(applies(), 1u);
    const Json &p = fakes.mutations->calls[0].payload;
    // The record's id is the store id and the bill number. It is 2 here because the cancelled
    // attempt used up 1.
    EXPECT_EQ(p["client_uuid"], "7-2");
    ASSERT_TRUE(p.contains("handshake_id"));
    EXPECT_GE(p["handshake_id"].get<int64_t>(), 1);
    // The id stands both at the top of the record and inside its payment block, and the two must
    // agree.
    EXPECT_EQ(p["payment"]["handshake_id"], p["handshake_id"]);
    EXPECT_EQ(p["Wallet"]["CC_WALLET"], 1);
}

TEST_F(PosPlaceOrderTest, CreditAboveHalfARupeeIsTestedAgainstTheCustomer) {
    // With 100 paid now, a price of 200.51 leaves 100.51 on credit, 0.51 over the available 100,
    // and is refused. 200.50 leaves 100.50, exactly half a rupee over, and passes. 150.00 leaves
    // only 50, within the limit, but fails because credit is not enabled.
    struct Case {
        double price;
        bool enabled;
        const char *refusal;  // none: goes on to the approval
    };
    // 100 paid now; the rest on a credit of 100 available.
    const std::vector<Case> cases = {
        {200.51, true, "CC amount ₹100.51 exceeds available credit ₹100.00."},
        {150.00, false, "CC (Cash Credit) is not enabled for this store/customer."},
        {200.50, true, nullptr},  // last: the sale goes through
    };
    // One bill serves all the cases: a refused sale keeps its line, so each round only has to
    // change the price.
    bill(0);
    for (const Case &t : cases) {
        SCOPED_TRACE(t.price);
        bars().clear();
        c().editBill([&](PosSaleModel &b) { b.setLineUnitPrice(0, QString::number(t.price, 'f', 2)); });
        // Comes after the price change, because its sync works out the payment from the bill as it
        // then stands.
        onCredit(100, customer(true, t.enabled, 100));
        const int64_t before = counter();
        place();
        if (t.refusal) {
            ASSERT_EQ(bars().size(), 1u);
            EXPECT_EQ(bars()[0], (PosSnackBar{t.refusal, PosSnackTone::red}));
            EXPECT_EQ(counter(), before);
        } else {
            EXPECT_EQ(counter(), before + 1);
            // A total over the whole loop. It can be 1 only because the two earlier cases stored
            // nothing.
            EXPECT_EQ(applies(), 1u);
        }
    }
}

TEST_F(PosPlaceOrderTest, PaymentsMustMatchThePayableWithinHalfARupee) {
    bill(1000.50);
    splits({{"CASH", 600, ""}, {"UPI", 400, ""}});
    // Confirms that no rounding touched the total, since the case needs a gap of exactly 0.50:
    // 1000.50 payable against 1000 collected. The second bill below is 0.51 apart and is refused.
    ASSERT_DOUBLE_EQ(c().bill().payableNow(), 1000.50);
    place();
    EXPECT_EQ(applies(), 1u);
    EXPECT_TRUE(bars().empty());

    bill(1000.51);
    splits({{"CASH", 600, ""}, {"UPI", 400, ""}});
    place();
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0],
              (PosSnackBar{"Payment mismatch: Collected ₹1,000.00 vs Paying Now ₹1,000.51", PosSnackTone::red}));
    EXPECT_EQ(fakes.beeps->errors, 1);
    // The 1 comes from the first sale, so the mismatch was found before a number was taken.
    EXPECT_EQ(counter(), 1);
}

TEST_F(PosPlaceOrderTest, NegativePaymentsAreRefusedBeforeABillNumberIsTaken) {
    bill(1000);
    // Adds up to the payable, yet 1500 cash would reach the server and the shift.
    splits({{"CASH", 1500, ""}, {"UPI", -500, ""}});
    place();
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], (PosSnackBar{"Payment amounts cannot be negative.", PosSnackTone::red}));
    EXPECT_EQ(fakes.beeps->errors, 1);
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(applies(), 0u);
    // Cash is noted to the shift only for a stored sale, so the 1500 never gets there.
    EXPECT_TRUE(fakes.shift->cashNoted.empty());
}

TEST_F(PosPlaceOrderTest, TheSalesTypeWarningAsksFirst) {
    bill(100);
    const auto goa = geo_constants::findState("GA", "IN");
    ASSERT_TRUE(goa);
    // A Goa buyer on sale type 1, which the warning calls intra-state, while the store is in
    // Madhya Pradesh. It is a lambda because the second bill has to be given the address again.
    const auto outsideState = [&] {
        c().editBill([&](PosSaleModel &b) {
            b.saleType = 1;
            b.billingAddress.name = "Asha";
            b.billingAddress.city = "Panaji";
            b.billingAddress.state = goa->name;
            b.billingAddress.stateCode = goa->code;
            b.billingState = goa;
        });
    };
    outsideState();
    place();  // dismissed
    EXPECT_EQ(titles, (std::vector<QString>{"Sales Type Warning"}));
    EXPECT_EQ(warningDetail, "Store Origin: Madhya Pradesh (MP). Current Sales Type: Intra-State (Within MP). Online "
                             "orders may fail with validation errors if the sales type does not match customer state "
                             "code.");
    // Dismissing the warning stops the sale silently, before the numbering.
    EXPECT_EQ(counter(), 0);
    EXPECT_TRUE(bars().empty());

    // Proceeding sells with the type left at 1, in spite of the warning.
    warningAnswer = pos_place_dialogs::kProceed;
    place();
    ASSERT_EQ(applies(), 1u);
    EXPECT_EQ(fakes.mutations->calls[0].payload["sale_type"], 1);

    bill(100);
    outsideState();
    // The automatic fix changes the type to 2 and carries on with the same press, so no second one
    // is needed.
    warningAnswer = pos_place_dialogs::kAutoFix;
    place();
    ASSERT_EQ(applies(), 2u);
    EXPECT_EQ(fakes.mutations->calls[1].payload["sale_type"], 2);
}

TEST_F(PosPlaceOrderTest, OnePressPlacesOneSale) {
    bill(100);
    testing_support::HeldGate gate;
    fakes.shift->holdEnsure = &gate;
    // Started but not awaited: the first press stays suspended in the shift check while the others
    // arrive.
    QCoro::Task<void> first = c().placeOrder();
    ASSERT_EQ(gate.waiting(), 1);
    // These must end at once while the gate is still shut. Without the guard each would go on to
    // wait in the shift check as well.
    for (int i = 0; i < 3; ++i) awaitOrFail(c().placeOrder());
    gate.open();
    awaitOrFail(std::move(first));
    EXPECT_EQ(fakes.shift->ensureCalls, 1);
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(applies(), 1u);

    // The guard ends with the call, also when it stopped or failed.
    fakes.shift->holdEnsure = nullptr;
    fakes.shift->open = false;
    // The sale emptied the cart. Without a new line both presses would stop at the empty cart test
    // and never reach the shift, and the count would stay at 1 instead of reaching 3.
    c().addProductToCart(c().products().front());
    place();
    place();
    EXPECT_EQ(fakes.shift->ensureCalls, 3);
}

TEST_F(PosPlaceOrderTest, AScreenClosedDuringTheShiftCheckTakesNothing) {
    bill(100);
    testing_support::HeldGate gate;
    fakes.shift->holdEnsure = &gate;
    QCoro::Task<void> placing = c().placeOrder();
    // The controller is destroyed while its task is suspended. When the gate opens, the task has
    // to notice this and stop without touching the destroyed object, a bill number or the store.
    controller.reset();
    gate.open();
    awaitOrFail(std::move(placing));
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(applies(), 0u);
    EXPECT_TRUE(bars().empty());
}

TEST_F(PosPlaceOrderTest, ASaleNotSavedSaysSoAndKeepsTheBill) {
    bill(100);
    // The store call can go wrong in two ways, each with its own message: it returns false here,
    // and it fails with an error further down.
    fakes.mutations->result = false;
    place();
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], (PosSnackBar{"Sale was not saved (no store selected).", PosSnackTone::red}));
    EXPECT_FALSE(c().placing());
    EXPECT_EQ(c().bill().cart.size(), 1u);
    EXPECT_TRUE(fakes.shift->cashNoted.empty());

    fakes.mutations->result = true;
    fakes.mutations->failure = "database is locked";
    place();
    ASSERT_EQ(bars().size(), 2u);
    EXPECT_EQ(bars()[1], (PosSnackBar{"Could not save the sale: database is locked", PosSnackTone::red}));
    EXPECT_FALSE(c().placing());
    EXPECT_EQ(c().bill().cart.size(), 1u);
    // Neither failure opened the completed dialog.
    EXPECT_TRUE(titles.empty());

    // Placed again, under a new number.
    fakes.mutations->failure.reset();
    place();
    ASSERT_EQ(applies(), 3u);
    // Each failed attempt used up a number, 1 and then 2, so the third press gets 3.
    EXPECT_EQ(fakes.mutations->calls[2].payload["client_uuid"], "7-3");
    EXPECT_TRUE(c().bill().cart.empty());
}

TEST_F(PosPlaceOrderTest, AnErrorBeforeTheStoreCallIsShownAndClearsTheGuard) {
    bill(100);
    // This failure comes before anything is handed to the store, so the message speaks of placing
    // the sale, not of saving it.
    fakes.settings->failPreferences = true;
    place();
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], (PosSnackBar{"Could not place the sale: preferences unreadable", PosSnackTone::red}));
    fakes.settings->failPreferences = false;
    place();
    // The second press gets through only if the failed one released the guard.
    EXPECT_EQ(applies(), 1u);
}

TEST_F(PosPlaceOrderTest, ASuccessNotesCashResetsReleasesPrintsShowsAndReloads) {
    fakes.settings->stored.autoPrint = true;
    fakes.settings->stored.defaultPayment = "CASH";
    AuthUser asha;
    asha.id = 5;
    // The spaces around the name are there to be trimmed: the invoice must read "Asha (ID-5)".
    asha.name = " Asha ";
    asha.phone = "9800000010";
    fakes.session->signedIn = asha;
    fakes.session->storeList = {sellerStore(kStore, true)};
    auto &ctl = bill(1000);
    // The whole chip as it was before the reset: a bill resumed from the held list is
    // released by its held row, a seat bill by its seat.
    std::vector<PosFloorChip> released;
    PosCompanionHooks hooks;
    hooks.releaseFloorSeatAfterPay = [&released](PosSaleController *, PosFloorChip was) -> QCoro::Task<void> {
        released.push_back(was);
        co_return;
    };
    ctl.setCompanionHooks(hooks);
    PosFloorChip chip;
    chip.floorSeatId = 3;
    chip.floorSeatLabel = "T1-S3";
    chip.floorHeldLocalId = 21;
    chip.floorHeldServerId = 900;
    ctl.setFloorChip(chip);
    ctl.setCustomerNameController("Walk-in Customer");
    ctl.setOrderNoteController("no onions");
    ctl.setBuyerGstinController("23ABCDE1234F1Z5");
    ctl.editBill([](PosSaleModel &b) {
        b.manualRoundOff = true;
        b.roundOffController = "0.40";
    });
    // The three add up to 1000.40, the price of 1000 plus the manual round-off. The second is
    // written with spaces and in small letters to show that it still counts as cash.
    splits({{"CASH", 600, ""}, {" cash ", 0.40, ""}, {"UPI", 400, ""}});
    // Taken after the bill is loaded, so only what the sale itself triggers is counted against it.
    const size_t readsBefore = fakes.catalog->reads.size();
    const int heldCountsBefore = fakes.records->heldCounts;
    place();

    ASSERT_EQ(applies(), 1u);
    const auto &call = fakes.mutations->calls[0];
    EXPECT_EQ(call.op, "pos.create");
    EXPECT_FALSE(call.showSnackBar);
    EXPECT_EQ(call.payload["cashier_shift_id"], 11);
    EXPECT_EQ(call.payload["buyer_gstin"], "23ABCDE1234F1Z5");
    // The time is written without a zone suffix, with three or six digits of fraction.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)")
                    .match(QString::fromStdString(call.payload["created_at"].get<std::string>()))
                    .hasMatch());
    EXPECT_TRUE(bars().empty());
    // Both cash payments are noted as one sum, 600 + 0.40, and the UPI part is left out.
    EXPECT_EQ(fakes.shift->cashNoted, (std::vector<double>{600.40}));
    EXPECT_EQ(released, (std::vector<PosFloorChip>{chip}));

    // The screen is ready for the next bill.
    EXPECT_FALSE(ctl.placing());
    EXPECT_TRUE(ctl.bill().cart.empty());
    EXPECT_EQ(ctl.customerNameController(), "Walk-in Customer - Parcel");
    // The hook received the full chip although the screen's own is now empty, so the chip must be
    // copied before the reset.
    EXPECT_EQ(ctl.floorChip(), PosFloorChip{});
    EXPECT_EQ(ctl.bill().roundOffController, "0.00");
    EXPECT_FALSE(ctl.bill().manualRoundOff);
    // The reset leaves a single payment of 0 in the default mode from the settings.
    EXPECT_EQ(ctl.bill().paymentSplits, (std::vector<PaymentSplit>{{"CASH", 0, ""}}));
    EXPECT_EQ(ctl.orderNoteController(), "");
    EXPECT_EQ(ctl.buyerGstinController(), "");
    EXPECT_EQ(ctl.nextBillIdPreview(), "7-2");

    // Printed automatically, then the dialog.
    ASSERT_EQ(fakes.printer->calls.size(), 1u);
    const auto &print = fakes.printer->calls[0];
    EXPECT_FALSE(print.forceDialog);
    EXPECT_EQ(print.storeId, kStore);
    EXPECT_EQ(print.args.invoiceType, "POS");
    EXPECT_EQ(print.args.orderStatus, "Delivered");
    EXPECT_EQ(print.args.deliveryType, "Store Pick Up");
    EXPECT_EQ(print.args.createdBy, "Asha (ID-5)");
    EXPECT_EQ(print.args.billNo, "7-1");
    // The invoice carries the name as it was at the sale, while the screen's field has already
    // gone back to its default.
    EXPECT_EQ(print.args.customerName, "Walk-in Customer");
    EXPECT_EQ(print.args.customerGstin, "23ABCDE1234F1Z5");
    EXPECT_EQ(print.args.storeName, "Store 7");
    EXPECT_DOUBLE_EQ(print.args.netPayable, 1000.40);
    EXPECT_DOUBLE_EQ(print.args.roundOff, 0.40);
    EXPECT_EQ(titles, (std::vector<QString>{"Sale Completed"}));
    EXPECT_EQ(completedBill, "Bill #7-1");
    EXPECT_EQ(completedPayment, "Payment Split: CASH: ₹600.00 +  cash : ₹0.40 + UPI: ₹400.00");
    // The held bills are counted again; the catalog is not read again.
    EXPECT_TRUE(testing_support::pollUntil([&] { return fakes.records->heldCounts > heldCountsBefore; }));
    // Checked after the wait above, so that a catalog read started along with the recount would
    // have had time to show.
    EXPECT_EQ(fakes.catalog->reads.size(), readsBefore);
}

// The stock a sale took is taken off the products the screen holds, as the store takes it
// (never below 0), and nothing else of the catalog changes.
TEST_F(PosPlaceOrderTest, AStoredSaleTakesItsStockOffTheHeldProductsWithoutReadingTheCatalog) {
    std::vector<LocalProduct> catalog{product(1, "Rice 5kg", "8901", std::nullopt, 100),
                                      product(2, "Dal 1kg", "8902", std::nullopt, 50),
                                      product(3, "Salt", "8903", std::nullopt, 20)};
    // Selling 3 of 10 leaves 7. Selling 5 of 2 would give -3 and stops at 0. The third product is
    // not on the bill and keeps its 7.
    catalog[0].stock = 10;
    catalog[1].stock = 2;
    catalog[2].stock = 7;
    auto &ctl = loaded(catalog);
    ctl.addProductToCart(ctl.products()[0]);
    ctl.addProductToCart(ctl.products()[1]);
    ctl.editBill([](PosSaleModel &b) {
        b.cart[0].qty = 3;
        b.cart[1].qty = 5;
        b.syncPaymentAmount();
    });
    const int revision = ctl.catalogRevision();
    const size_t readsBefore = fakes.catalog->reads.size();
    const int heldCountsBefore = fakes.records->heldCounts;
    place();
    ASSERT_EQ(applies(), 1u);
    // The follow-up work runs after the sale returns; waiting for it first keeps the checks below
    // from passing too early.
    ASSERT_TRUE(testing_support::pollUntil([&] { return fakes.records->heldCounts > heldCountsBefore; }));

    EXPECT_EQ(fakes.catalog->reads.size(), readsBefore);
    // An unchanged revision shows that the stock was altered in the held products and not by
    // loading a new catalog.
    EXPECT_EQ(ctl.catalogRevision(), revision);
    ASSERT_EQ(ctl.products().size(), 3u);
    EXPECT_DOUBLE_EQ(ctl.products()[0].stock, 7);
    EXPECT_DOUBLE_EQ(ctl.products()[1].stock, 0) << "never below 0";
    EXPECT_DOUBLE_EQ(ctl.products()[2].stock, 7);
    // The lookups still find every product.
    EXPECT_EQ(ctl.products().exactCode(u"8902"), 1);
}

TEST_F(PosPlaceOrderTest, AWholesaleHomeDeliveryPrintsItsKindAndTheDeliveryCharge) {
    fakes.settings->stored.autoPrint = true;
    auto &ctl = bill(1000);
    ctl.setSaleChannel("wholesale");
    // Not marked as delivered, the sale prints as "Placed" where the pick-up sale above prints
    // "Delivered".
    ctl.setMarkAsDelivered(false);
    ctl.editBill([](PosSaleModel &b) {
        b.deliveryType = 2;
        b.deliveryChargesController = "50";
        b.syncPaymentAmount();
    });
    ASSERT_DOUBLE_EQ(ctl.bill().netPayable(), 1050);
    place();
    ASSERT_EQ(fakes.printer->calls.size(), 1u);
    const auto &a = fakes.printer->calls[0].args;
    EXPECT_EQ(a.invoiceType, "Wholesale Tax Invoice");
    EXPECT_EQ(a.orderStatus, "Placed");
    EXPECT_EQ(a.deliveryType, "Home Delivery");
    // With no user or store set up in this test, the invoice falls back to general names for both.
    EXPECT_EQ(a.createdBy, "Store POS");
    EXPECT_EQ(a.storeName, "Zentora Store");
    // The printed summary adds up: lines + delivery = net payable.
    EXPECT_DOUBLE_EQ(a.deliveryCharges, 50);
    EXPECT_DOUBLE_EQ(a.netPayable, 1050);
    // 1000 for the lines plus 50 for delivery gives 1050. The lines' total must leave the charge
    // out, or it would be counted twice.
    EXPECT_DOUBLE_EQ(*a.totalPrice + a.deliveryCharges, a.netPayable);
    EXPECT_EQ(fakes.mutations->calls[0].payload["summary"]["delivery_charges"], 50.0);
}

TEST_F(PosPlaceOrderTest, TheCompletedDialogsButtons) {
    auto &ctl = bill(100);
    completedOutcome = PosSaleCompletedDialog::kPrintInvoice;
    place();
    ASSERT_EQ(fakes.printer->calls.size(), 1u);  // no automatic print: only the button's
    // The button asks for the print dialog, unlike the automatic print, which goes without it.
    EXPECT_TRUE(fakes.printer->calls[0].forceDialog);
    EXPECT_DOUBLE_EQ(fakes.printer->calls[0].args.taxableAmount, 100);

    // "New Sale" runs its own reset: a bill started meanwhile is emptied.
    ASSERT_TRUE(testing_support::pollUntil([&] { return !ctl.loading() && !ctl.products().empty(); }));
    ctl.addProductToCart(ctl.products().front());
    completedOutcome = PosSaleCompletedDialog::kNewSale;
    // Replaces the fixture's handler. The line is added while the completed dialog is open, after
    // the sale has already emptied the cart, so only the reset behind the button can remove it.
    fakes.messages->answer = [&](QDialog *) -> std::optional<int> {
        ctl.addProductToCart(ctl.products().front());
        return completedOutcome;
    };
    place();
    EXPECT_TRUE(testing_support::pollUntil([&] { return ctl.bill().cart.empty(); }));
    // Still the one print from the first sale: "New Sale" prints nothing.
    EXPECT_EQ(fakes.printer->calls.size(), 1u);
}

TEST_F(PosPlaceOrderTest, ClearForNewSaleKeepsThePreviewWhenTheNumberCannotBeRead) {
    auto &ctl = bill(100);
    ctl.setPhoneController("98000000");
    ctl.editBill([](PosSaleModel &b) { b.customer = customer(); });
    ctl.setAddressEditorOpen(true);
    ctl.setSameAsBilling(false);
    ctl.setBillingCityController("Indore");
    fakes.settings->failPreferences = true;
    // The clearing must finish even though the preferences can't be read. The fields are emptied
    // and only the preview keeps its old value.
    awaitOrFail(ctl.clearPosForNewSale());
    EXPECT_EQ(ctl.nextBillIdPreview(), "7-1");
    EXPECT_TRUE(ctl.bill().cart.empty());
    EXPECT_FALSE(ctl.customer());
    EXPECT_EQ(ctl.phoneController(), "");
    EXPECT_FALSE(ctl.addressEditorOpen());
    EXPECT_TRUE(ctl.sameAsBilling());
    EXPECT_EQ(ctl.billingCityController(), "");
    EXPECT_EQ(ctl.bill().billingAddress, PosAddressModel{});

    fakes.settings->failPreferences = false;
    // The preview is worked out from the stored counter, 8 + 1 = 9, and not by adding one to the
    // 7-1 shown before.
    fakes.settings->billCounter = 8;
    awaitOrFail(ctl.clearPosForNewSale());
    EXPECT_EQ(ctl.nextBillIdPreview(), "7-9");
}

} // namespace

} // namespace pos_place_order_test
