// One bill from the checks to the receipt: while a sale is being placed the bill refuses
// every change through the real widgets, and what is approved, stored, printed and
// counted is the bill as it was checked, even when the waits of placing are held open.
#include "features/store/pos/sale/dialogs/pos_handshake_dialog.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "features/store/pos/screen/pos_page_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace pos_place_snapshot_test {

using namespace pos_sale_testing;
using testing_support::pollUntil;

namespace {

// Each test brings a one-line bill on a shown page to a chosen wait of placing, by F8, and stops
// it there: the shift check, the approval create or the store call. It then tries to change the
// bill through keys and widgets, lets the wait go and polls until the completed dialog has been
// counted. The results are read from the fakes: the stored payload, the cash noted on the shift,
// the print call and the texts taken from the dialogs. The holds must be in place before placing
// starts.
constexpr const char *kCreatePath = "/api/desktop/stores/7/pos/cc-handshake";

class PosPlaceSnapshotTest : public PosPageFixture {
protected:
    void SetUp() override {
        PosPageFixture::SetUp();
        fakes.settings->stored.roundOffType = 3;
        fakes.settings->stored.defaultPayment = "CASH";
        // The hook reads each dialog while it exists and keeps the texts in the fixture, so a test
        // can compare them after the sale is over. The approval wait is answered with 1, which
        // lets a credit sale go on without a buyer's reply.
        fakes.messages->answer = [this](QDialog *d) -> std::optional<int> {
            if (auto *wait = qobject_cast<PosHandshakeWaitDialog *>(d)) {
                approvedLabel = wait->fields().amountLabel;
                return 1;
            }
            if (auto *done = qobject_cast<PosSaleCompletedDialog *>(d)) {
                if (auto *net = done->findChild<QLabel *>("saleCompletedNet")) completedNet = net->text();
                completedDialogs++;
            }
            return std::nullopt;
        };
    }
    // A shown page whose bill holds one line of Rice at `price`; Tea (50.00) is in the
    // catalog under code 8902.
    void billOf(double price) {
        fakes.catalog->productList = {product(1, "Rice 5kg", "8901", std::nullopt, price),
                                      product(2, "Tea 250g", "8902", std::nullopt, 50)};
        open();
        ctl().handleBarcodeOrQuickSubmit("8901");
        settle();
        // One line in the cart is the starting point the tests count from. The ASSERT macros need
        // a function that returns void, so this helper gives nothing back.
        ASSERT_EQ(ctl().bill().cart.size(), 1u);
    }
    // Returns as soon as the key is taken, with placing still under way; callers poll for the wait
    // they hold. The focus set here also stays on the scan field, which the scan test relies on.
    void startPlacing() {
        page->searchBar()->scanField()->setFocus();
        ASSERT_TRUE(press(Qt::Key_F8));
    }
    // Read this only after the store call was made: at(0) throws while there are no calls.
    const Json &stored() { return fakes.mutations->calls.at(0).payload; }

    QString approvedLabel, completedNet;
    int completedDialogs = 0;
};

TEST_F(PosPlaceSnapshotTest, F9DuringTheShiftCheckLeavesTheBillAsChecked) {
    billOf(100);
    testing_support::HeldGate shiftCheck;
    // The fake keeps a pointer to a gate on this test's stack, so the gate has to be opened and
    // the sale finished before the test returns.
    fakes.shift->holdEnsure = &shiftCheck;
    startPlacing();
    // One waiter means placing is parked inside the shift check, so all the input below falls
    // within it.
    ASSERT_TRUE(pollUntil([&] { return shiftCheck.waiting() == 1; }));
    EXPECT_TRUE(ctl().placing());
    EXPECT_EQ(page->paymentCard()->placeOrderButton()->text(), "PROCESSING SALE...");

    // F9, F2 and F4 refuse; so do the line's editors.
    EXPECT_FALSE(press(Qt::Key_F9));
    EXPECT_FALSE(press(Qt::Key_F2));
    EXPECT_EQ(ctl().bill().cart.size(), 1u);
    EXPECT_TRUE(fakes.quickAdd->requests.empty());
    QLineEdit *qty = page->cartTable()->cellEditor(0, "qty");
    ASSERT_NE(qty, nullptr);
    qty->setFocus();
    // Three edits are tried: a typed quantity, one more by the plus button, and removal. One line
    // left with quantity 1 rules out all three, and the size is asserted first so that cart[0]
    // exists.
    QTest::keyClicks(qty, "5");
    QTest::mouseClick(page->cartTable()->plusButton(0), Qt::LeftButton);
    QTest::mouseClick(page->cartTable()->removeButton(0), Qt::LeftButton);
    ASSERT_EQ(ctl().bill().cart.size(), 1u);
    EXPECT_EQ(ctl().bill().cart[0].qty, 1);

    shiftCheck.open();
    ASSERT_TRUE(pollUntil([&] { return completedDialogs == 1; }));
    ASSERT_EQ(fakes.mutations->calls.size(), 1u);
    EXPECT_EQ(stored()["client_uuid"], "7-1");
    ASSERT_EQ(stored()["items"].size(), 1u);
    EXPECT_EQ(stored()["summary"]["net_payable"], 100.0);
    // Comparing the whole list shows both the amount and that cash was noted once.
    EXPECT_EQ(fakes.shift->cashNoted, (std::vector<double>{100}));
    EXPECT_EQ(completedNet, "₹100.00");
    EXPECT_FALSE(ctl().placing());
}

TEST_F(PosPlaceSnapshotTest, AnAdvanceTypedWhileTheApprovalIsCreatedChangesNothing) {
    billOf(1000);
    PosCustomerData buyer;
    buyer.id = 5;
    buyer.name = "Asha";
    buyer.phone = "98000000";
    buyer.registered = true;
    buyer.ccEnabled = true;
    // The credit at hand, 1000, covers the 300 this bill will ask for.
    buyer.ccAvailable = 1000;
    ctl().setPhoneController("98000000");
    ctl().editBill([&](PosSaleModel &b) {
        b.customer = buyer;
        b.fullAdvance = false;
        b.advanceController = "700";
        b.remainingOnCredit = true;
        // Called last, once the advance and credit fields it follows are set.
        b.syncPaymentAmount();
    });
    settle();
    // 1000 less the advance of 700 leaves 300 on credit. This is the figure that must survive the
    // edits below.
    ASSERT_DOUBLE_EQ(ctl().bill().ccAmount(), 300);

    std::function<void()> releaseCreate;
    FakeMarketplace::Script created = FakeMarketplace::ok(Json{{"handshake_id", 12}, {"has_push_device", true}});
    // The hook keeps the release function instead of calling it, so the create gets no answer
    // until the test calls it.
    created.hold = [&](std::function<void()> release) { releaseCreate = std::move(release); };
    server.scriptOnce("POST", kCreatePath, created);
    startPlacing();
    // A filled releaseCreate shows that the request has reached the fake server and is being held.
    ASSERT_TRUE(pollUntil([&] { return static_cast<bool>(releaseCreate); }));

    // The cashier changes the advance to 0 and ticks full payment while the create runs.
    QLineEdit *advance = page->paymentCard()->advanceField();
    ASSERT_TRUE(advance->isVisible());
    advance->setFocus();
    advance->selectAll();
    QTest::keyClicks(advance, "0");
    QTest::mouseClick(page->paymentCard()->fullAdvanceTick(), Qt::LeftButton);
    // The bill itself is checked, not the field's text. Had the 0 been taken, the whole 1000 would
    // be unpaid instead of 300.
    EXPECT_EQ(ctl().bill().advanceController, "700");
    EXPECT_FALSE(ctl().bill().fullAdvance);

    releaseCreate();
    ASSERT_TRUE(pollUntil([&] { return completedDialogs == 1; }));
    const auto creates = server.requestsTo("POST", kCreatePath);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].json()["cc_amount"], 300.0);
    EXPECT_EQ(approvedLabel, "₹300.00");
    ASSERT_EQ(fakes.mutations->calls.size(), 1u);
    EXPECT_EQ(stored()["payment"]["cc_amount"], 300.0);
    EXPECT_EQ(stored()["Wallet"]["CC_AMOUNT"], 300.0);
    EXPECT_EQ(stored()["advance"], 700.0);
    EXPECT_EQ(stored()["handshake_id"], 12);
    // Only the 700 paid now counts as cash; the 300 on credit stays out.
    EXPECT_EQ(fakes.shift->cashNoted, (std::vector<double>{700}));
}

TEST_F(PosPlaceSnapshotTest, AnItemScannedDuringTheStoreCallWaitsForTheNextBill) {
    // Set before billOf opens the page, so that this sale reaches the printer without a click.
    fakes.settings->stored.autoPrint = true;
    billOf(100);
    testing_support::HeldGate storeCall;
    fakes.mutations->holdApply = &storeCall;
    startPlacing();
    ASSERT_TRUE(pollUntil([&] { return storeCall.waiting() == 1; }));

    QLineEdit *scan = page->searchBar()->scanField();
    ASSERT_TRUE(scan->hasFocus());
    QTest::keyClicks(scan, "8902");
    // Return and the add button are both tried, as either could submit the typed code.
    QTest::keyClick(scan, Qt::Key_Return);
    QTest::mouseClick(page->searchBar()->addButton(), Qt::LeftButton);
    EXPECT_EQ(ctl().bill().cart.size(), 1u);

    storeCall.open();
    ASSERT_TRUE(pollUntil([&] { return completedDialogs == 1; }));
    EXPECT_EQ(stored()["summary"]["net_payable"], 100.0);
    ASSERT_EQ(stored()["items"].size(), 1u);
    ASSERT_EQ(fakes.printer->calls.size(), 1u);
    const ReceiptDocumentArgs &invoice = fakes.printer->calls[0].args;
    EXPECT_EQ(invoice.netPayable, 100);
    ASSERT_EQ(invoice.items.size(), 1u);
    EXPECT_EQ(invoice.items[0].name, "Rice 5kg");
    EXPECT_EQ(fakes.shift->cashNoted, (std::vector<double>{100}));
    EXPECT_EQ(completedNet, "₹100.00");
    // The code typed meanwhile stays in the scan field for the next bill.
    EXPECT_TRUE(ctl().bill().cart.empty());
    EXPECT_EQ(scan->text(), "8902");
    settle();
    // Checked again after pending events have run, since a late clearing of the field would pass
    // the first check.
    EXPECT_EQ(scan->text(), "8902");
    // The same code now goes in with a single Return, which shows that the bill takes changes
    // again.
    QTest::keyClick(scan, Qt::Key_Return);
    ASSERT_EQ(ctl().bill().cart.size(), 1u);
    EXPECT_EQ(ctl().bill().cart[0].product.name, "Tea 250g");
}

} // namespace

} // namespace pos_place_snapshot_test
