// The estimate companion on a sale-screen controller without a window: scripted ports
// for the controller, the real local database and estimate store against the fake
// marketplace, the questions answered by title and the prints recorded.
#include "data/api/api_client.h"
#include "data/local/app_database.h"
#include "features/store/pos/estimates/hooks/pos_estimate_hooks.h"
#include "features/store/pos/estimates/pos_estimate_dialogs.h"
#include "features/store/pos/estimates/pos_estimate_rules.h"
#include "features/store/pos/estimates/pos_estimate_service.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/pos_sale_fakes.h"
#include "support/test_env.h"

#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>
#include <map>

namespace pos_estimate_hooks_test {

using testing_support::awaitOrFail;

namespace {

// The store id becomes part of each estimate number: the first estimate of store 7 is EST-7-0001,
// which the tests expect literally.
constexpr int64_t kStore = 7;
// Dialog answers are looked up by window title, so this text has to match the title of the save
// question exactly. A mismatch finds no answer, which counts as dismissing the dialog.
const QString kSaveQuestion = QStringLiteral("Save estimate?");

// The same path is used to script replies and to count requests. The tail names one estimate's
// action, such as "/12/cancel" for server id 12.
std::string estimatesPath(const std::string &tail = "") {
    return DesktopStoreApi::storePath(kStore, "/pos/estimates" + tail);
}

// Mode 0 stands for a product without a tax mode, so a bill of these products has no tax until a
// test applies a slab.
LocalProduct product(int64_t id, std::string name, double price, int64_t mode = 0) {
    LocalProduct p;
    p.id = id;
    p.storeId = kStore;
    p.name = std::move(name);
    p.price = price;
    p.taxMode = mode;
    p.stock = 50;
    p.published = true;
    return p;
}

// Scripted on a method and path, this plays being offline for that request only. Going online
// again takes a passThrough() script on the same method and path.
FakeMarketplace::Script dropped() {
    FakeMarketplace::Script s;
    s.dropConnection = true;
    return s;
}

// Tests call the companion directly and read the outcome in four places: the controller, the local
// rows, the fake marketplace, and the recorded dialogs, bars and prints. Nothing here needs a
// window, because the answer callback and the showList port stand in for the user.
class PosEstimateHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.openDatabase();
        // 21 February 2025, 10:00 here: a saved estimate is valid until 08 March.
        env.clock()->setMillis(QDateTime(QDate(2025, 2, 21), QTime(10, 0)).toMSecsSinceEpoch());
        // The client and the fake marketplace have to agree on a token, so it is issued by the
        // server before the first request goes out.
        client.token = server.issueToken();
        SellerStore store;
        store.id = kStore;
        store.name = "Demo Kirana Store";
        fakes.session->storeList = {store};
        AuthUser ravi;
        ravi.id = 7;
        ravi.name = "Ravi";
        fakes.session->signedIn = ravi;
        fakes.catalog->productList = {product(1, "Masala Dosa", 500), product(2, "Filter Coffee", 125),
                                      product(3, "Cake", 100)};
        // A title without an entry gives nullopt, the same as Esc or a click outside. The map's
        // values are optional too, so a test can also enter a dismissal explicitly.
        fakes.messages->answer = [this](QDialog *d) -> std::optional<int> {
            asked.push_back(d->windowTitle());
            // Only a dialog with this label adds to questions, so questions can be shorter than
            // asked.
            if (auto *q = d->findChild<QLabel *>(QStringLiteral("saveEstimateQuestion"))) questions.push_back(q->text());
            const auto it = answers.find(d->windowTitle());
            return it == answers.end() ? std::nullopt : it->second;
        };
        // Start from the app's own ports and replace just the list, so saving, pushing and
        // printing run through the real code. This has to come before the companion and the hooks
        // are built from ports.
        ports = pos_estimate_hooks::appPorts(fakes.ports());
        ports.showList = [this](QPointer<QWidget>, std::vector<Json> rows, pos_estimate_hooks::RowHandler onPrint,
                                pos_estimate_hooks::RowHandler onLoad,
                                pos_estimate_hooks::RowHandler onCancel) -> QCoro::Task<void> {
            lists.push_back(rows);
            // Taken at the moment the list opens, this shows whether the count was refreshed
            // before the user sees the rows.
            countsAtList.push_back(c().openEstimateCount());
            // The script is taken out and cleared before it runs, because Cancel opens a fresh
            // list from inside the first one. That nested call then finds no script and returns;
            // otherwise it would cancel and reopen without end. The explicit nullptr is needed
            // since a moved-from std::function has no guaranteed state. Holding the script in act
            // also keeps it alive across the co_await.
            auto act = std::move(onList);
            onList = nullptr;
            Handlers handlers{onPrint, onLoad, onCancel};
            if (act) co_await act(rows, std::move(handlers));
        };
        companion = std::make_shared<pos_estimate_hooks::PosEstimateCompanion>(ports);
        controller = std::make_unique<PosSaleController>(kStore, fakes.ports());
        PosCompanionHooks hooks;
        // The hooks get the same ports but not this companion object. The tests drive companion
        // themselves and pass it the controller.
        pos_estimate_hooks::install(hooks, ports);
        controller->setCompanionHooks(hooks);
        awaitOrFail(controller->loadData());
        // Connected after loadData, so countsSeen leaves out the changes signalled while loading.
        QObject::connect(controller.get(), &PosSaleController::changed,
                         [this] { countsSeen.push_back(c().openEstimateCount()); });
    }
    // Members are destroyed in reverse order of declaration, so countsSeen would go before the
    // controller whose signal writes to it. Resetting the controller here ends the connection
    // while the vectors still exist.
    void TearDown() override { controller.reset(); }

    // Bundles the three row actions the list is given, so that an onList script can press one of
    // them on a row.
    struct Handlers {
        pos_estimate_hooks::RowHandler print, load, cancel;
    };

    PosSaleController &c() { return *controller; }
    // Looks the product up in the controller's loaded list, so an id that is not in the catalog
    // adds nothing and raises no error. Repeated adds of one product raise the quantity of a
    // single line.
    void add(int64_t productId, int times = 1) {
        for (const LocalProduct &p : c().products())
            if (p.id == productId)
                for (int i = 0; i < times; ++i) c().addProductToCart(p);
    }
    // 2 x 500 + 2 x 125: two lines, 1,250.00.
    void twoLineBill() {
        add(1, 2);
        add(2, 2);
    }
    // Each save a moment after the one before, as at a real counter: its reference differs.
    void confirm() {
        env.clock()->advanceMillis(1);
        awaitOrFail(companion->confirmSaveEstimate(controller.get()));
    }
    // Saves the bill on the screen, skipping the print.
    Json saveBill() {
        // The saved dialog has the estimate number in its title, so the number is worked out
        // before confirm() runs: on an empty store the answer is filed under "Estimate EST-7-0001
        // saved". Both answers stay in the map for later saves in the same test.
        answers[kSaveQuestion] = PosSaveEstimateDialog::kSave;
        answers[savedTitle(nextNumber())] = PosEstimateSavedDialog::kDone;
        confirm();
        // Rows come newest first, so the front one is the estimate just saved. At least one row
        // must exist here.
        return estimateRows().front();
    }
    // Asking for the next number does not use it up: the save that follows gets the same one.
    std::string nextNumber() { return awaitOrFail(PosEstimateService::nextEstimateNo(kStore)); }
    static QString savedTitle(const std::string &no) {
        return QStringLiteral("Estimate ") + QString::fromStdString(no) + QStringLiteral(" saved");
    }
    std::vector<Json> estimateRows() { return awaitOrFail(PosEstimateService::list(kStore)); }
    std::vector<PosSnackBar> &bars() { return fakes.messages->bars; }
    std::vector<testing_support::FakeInvoicePrinter::Call> &prints() { return fakes.printer->calls; }

    testing_support::TestEnv env;
    // The order of these members matters: the client is built from the server's origin and the
    // fakes from the client, so each must be declared after what it needs.
    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    pos_estimate_hooks::Ports ports;
    std::shared_ptr<pos_estimate_hooks::PosEstimateCompanion> companion;
    std::unique_ptr<PosSaleController> controller;

    std::map<QString, std::optional<int>> answers;
    std::vector<QString> asked, questions;
    std::vector<std::vector<Json>> lists;
    // countsAtList has one entry for each list opened, countsSeen one for each changed signal.
    std::vector<int> countsAtList, countsSeen;
    // Runs for one list only; showList clears it before calling it.
    std::function<QCoro::Task<void>(std::vector<Json>, Handlers)> onList;
};

} // namespace

// Goes through the ways a save stops early, then one full save, then a second one to show that the
// number moves on and the typed name and note are kept.
TEST_F(PosEstimateHooksTest, SavingAsksThenStoresPushesAndResetsTheScreen) {
    confirm();
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars().back().text, "Cart is empty — add items for an estimate.");
    // An empty cart is turned down with a bar alone, before any dialog opens.
    EXPECT_TRUE(asked.empty());

    twoLineBill();
    c().setPlacing(true);
    confirm();
    EXPECT_TRUE(asked.empty());  // nothing while a sale is being placed
    c().setPlacing(false);

    // Cancel (or a click outside) saves nothing.
    confirm();
    // One entry means the question was asked once and no saved dialog followed. No answer has been
    // set yet, so the question counts as dismissed.
    EXPECT_EQ(asked, (std::vector<QString>{kSaveQuestion}));
    // Items counts the lines and not the pieces: four pieces on two lines read as 2, and 2 x 500 +
    // 2 x 125 makes 1,250.00.
    EXPECT_EQ(questions.back(), "Save this cart as an estimate (quotation)?\n"
                                "No order will be created and stock will not change.\n\n"
                                "Items: 2 · Total: ₹1,250.00");
    EXPECT_TRUE(estimateRows().empty());

    // Blank and padded input on purpose: a blank name becomes "Walk-in Customer", the phone is
    // trimmed, and a blank note is stored as null instead of an empty string.
    c().setCustomerNameController("  ");
    c().setPhoneController(" 98450 12345 ");
    c().setOrderNoteController("   ");
    // Compared with the count after the save, so the check holds whatever the count was at the
    // start.
    const int before = c().openEstimateCount();
    const Json row = saveBill();
    EXPECT_EQ(asked.back(), "Estimate EST-7-0001 saved");
    EXPECT_EQ(row["estimate_no"], "EST-7-0001");
    EXPECT_EQ(row["status"], "open");
    EXPECT_EQ(row["customer_name"], "Walk-in Customer");
    EXPECT_EQ(row["customer_phone"], "98450 12345");
    EXPECT_TRUE(row["note"].is_null());
    EXPECT_EQ(row["staff_id"], 7);
    EXPECT_EQ(row["staff_name"], "Ravi");
    EXPECT_EQ(row["net_payable"], 1250.0);
    // The row repeats a few of the document's figures in columns of its own, and the document
    // itself is decoded from the payload, so both are checked.
    const Json document = PosEstimateService::decodePayload(row);
    EXPECT_EQ(document["customer"]["name"], "Walk-in Customer");
    EXPECT_EQ(document["cart"].size(), 2u);
    EXPECT_EQ(document["totals"]["net_payable"], 1250.0);
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(document["staff"].dump(), R"({"id":7,"name":"Ravi"})");
    // Pushed at once.
    EXPECT_GT(json_util::asInt(row["server_id"]).value_or(0), 0);
    ASSERT_EQ(server.store(kStore).estimates.size(), 1u);
    EXPECT_EQ(server.store(kStore).estimates[0]["status"], "open");

    EXPECT_EQ(bars().back().text, "Estimate EST-7-0001 saved (no order / no stock change)");
    EXPECT_EQ(c().openEstimateCount(), before + 1);
    EXPECT_TRUE(c().bill().cart.empty());
    EXPECT_TRUE(c().phoneController().isEmpty());
    EXPECT_TRUE(prints().empty());  // "Done"

    // A note typed is kept; a name typed is the estimate's.
    add(3);
    c().setCustomerNameController(" Asha ");
    c().setOrderNoteController(" Deliver by Friday ");
    const Json second = saveBill();
    EXPECT_EQ(second["estimate_no"], "EST-7-0002");
    EXPECT_EQ(second["note"], "Deliver by Friday");
    EXPECT_EQ(second["customer_name"], "Asha");
}

TEST_F(PosEstimateHooksTest, OnlyDoneSkipsThePrint) {
    const std::vector<std::pair<const char *, std::optional<int>>> cases = {
        {"Esc or a click outside", std::nullopt},
        {"Print", PosEstimateSavedDialog::kPrint},
        {"Done", PosEstimateSavedDialog::kDone},
    };
    // Each save empties the bill and uses up a number, so every round adds a product again and
    // works out the title anew: 0001, 0002, then 0003.
    for (const auto &[what, answer] : cases) {
        prints().clear();
        add(1);
        answers[kSaveQuestion] = PosSaveEstimateDialog::kSave;
        answers[savedTitle(nextNumber())] = answer;
        confirm();
        // A dismissed dialog is nullopt, which is not equal to kDone, so it prints just as Print
        // does.
        EXPECT_EQ(prints().size(), answer == PosEstimateSavedDialog::kDone ? 0u : 1u) << what;
    }
}

TEST_F(PosEstimateHooksTest, ASavedEstimatePrintsAsAnUnpaidQuotationThroughThePreview) {
    twoLineBill();
    c().setCustomerNameController("Asha");
    answers[kSaveQuestion] = PosSaveEstimateDialog::kSave;
    answers[savedTitle("EST-7-0001")] = PosEstimateSavedDialog::kPrint;
    confirm();
    ASSERT_EQ(prints().size(), 1u);
    const auto &call = prints()[0];
    // The forced dialog is what brings up the preview instead of printing straight away.
    EXPECT_TRUE(call.forceDialog);
    EXPECT_EQ(call.storeId, kStore);
    const ReceiptDocumentArgs &a = call.args;
    EXPECT_TRUE(a.isEstimate);
    EXPECT_EQ(a.billNo, "EST-7-0001");
    EXPECT_EQ(a.invoiceType, "ESTIMATE");
    EXPECT_EQ(a.orderStatus, "Estimate");
    // Nothing is paid on an estimate, so the whole net payable, 1,250, stays as the balance due.
    EXPECT_EQ(a.amountPaid, 0);
    EXPECT_EQ(a.balanceDue, 1250);
    EXPECT_EQ(a.netPayable, 1250);
    EXPECT_TRUE(a.payments.empty());
    EXPECT_EQ(a.items.size(), 2u);
    EXPECT_EQ(a.customerName, "Asha");
    EXPECT_EQ(a.createdBy, "Ravi (ID-7)");
    EXPECT_EQ(a.storeName, "Demo Kirana Store");
    // The server's expiry replaced the local one after the push.
    const Json row = estimateRows().front();
    // The expected date is read from the stored row and not worked out from the test clock,
    // because the push may have changed it. The dereference relies on the stored text being a
    // readable date.
    const QString until =
        *pos_estimate_rules::expiryDate(QString::fromStdString(row["expires_at"].get<std::string>()));
    EXPECT_EQ(a.footerNote, "This is an estimate / quotation only - not a tax invoice. Valid until " + until +
                                ". No stock reserved.");
}

TEST_F(PosEstimateHooksTest, OfflineTheEstimateIsSavedNumberedAndValidFifteenDays) {
    // Only the POST is dropped. The estimate is written locally before it is pushed, so the
    // number, the row and the bar are the same as online.
    server.script("POST", estimatesPath(), dropped());
    add(1);
    const Json row = saveBill();
    EXPECT_EQ(bars().back().text, "Estimate EST-7-0001 saved (no order / no stock change)");
    // A null server id marks the row as not yet on the marketplace; the sync further down then
    // sends it.
    EXPECT_TRUE(row["server_id"].is_null());
    // The first 19 characters end at the seconds, which leaves out the millisecond that confirm()
    // adds to the clock.
    EXPECT_EQ(row["expires_at"].get<std::string>().substr(0, 19), "2025-03-08T10:00:00");  // 15 x 24 hours on
    EXPECT_TRUE(server.store(kStore).estimates.empty());

    // The next sync sends it.
    server.script("POST", estimatesPath(), FakeMarketplace::passThrough());
    awaitOrFail(PosEstimateService::syncWithServer(DesktopStoreApi(client), kStore));
    EXPECT_EQ(server.store(kStore).estimates.size(), 1u);
}

TEST_F(PosEstimateHooksTest, ARowNotReadBackIsNamedEstAndOffersNoPrint) {
    // A push that takes the row away, as a second screen deleting it might.
    ports.push = [](DesktopStoreApi, int64_t localId, int64_t) -> QCoro::Task<bool> {
        // The row is deleted between the local save and the read that follows the push, so there
        // is no number left to show.
        co_await AppDatabase::instance().remove("pos_estimates", "id = ?", sqldb::args(localId));
        co_return false;
    };
    // The companion from SetUp was built with the earlier ports, so a new one is needed for the
    // replaced push to take effect.
    companion = std::make_shared<pos_estimate_hooks::PosEstimateCompanion>(ports);
    add(1);
    answers[kSaveQuestion] = PosSaveEstimateDialog::kSave;
    confirm();
    EXPECT_EQ(bars().back().text, "Estimate EST saved (no order / no stock change)");
    // No saved dialog was opened, and with it no offer to print. The bill is cleared all the same.
    EXPECT_EQ(asked, (std::vector<QString>{kSaveQuestion}));
    EXPECT_TRUE(c().bill().cart.empty());
}

TEST_F(PosEstimateHooksTest, LoadingReplacesTheLinesAndKeepsTheRestOfTheScreen) {
    // 100.00 with an 18 % slab on a product without a tax mode.
    add(3);
    // Slab 4 at 18 % adds 18.00 to the 100.00, which makes 118.00 to pay.
    c().editBill([](PosSaleModel &b) { b.cart[0].applyTaxSlab(4, 18); });
    ASSERT_NEAR(c().bill().netPayable(), 118.0, 1e-9);
    c().setCustomerNameController("Asha");
    c().setPhoneController("9845012345");
    const Json row = saveBill();

    // Another bill on the screen, with a found customer, a note and a floor chip.
    add(1, 3);
    PosCustomerData found;
    found.id = 41;
    found.name = "Meera";
    c().editBill([&](PosSaleModel &b) { b.customer = found; });
    c().setOrderNoteController("Table order");
    PosFloorChip chip;
    chip.floorSeatId = 5;
    chip.floorSeatLabel = "T1 · A";
    c().setFloorChip(chip);
    // Forget the questions of the save above, so that the check below sees only what loading asks.
    asked.clear();

    awaitOrFail(companion->loadEstimateIntoCart(controller.get(), row));
    EXPECT_TRUE(asked.empty());  // replaced without a question
    // The three Masala Dosa are gone and the single Cake of the estimate is there: lines are
    // replaced, not merged.
    ASSERT_EQ(c().bill().cart.size(), 1u);
    const CartLine &line = c().bill().cart[0];
    EXPECT_EQ(line.product.name, "Cake");
    EXPECT_EQ(line.taxId, 4);
    EXPECT_NEAR(c().bill().totalTaxes(), 18.0, 1e-9);
    EXPECT_NEAR(c().bill().netPayable(), 118.0, 1e-9);
    // Name and phone come from the estimate, while the found customer, the note and the floor chip
    // stay as the other bill had them.
    EXPECT_EQ(c().customerNameController(), "Asha");
    EXPECT_EQ(c().phoneController(), "9845012345");
    ASSERT_TRUE(c().customer());
    EXPECT_EQ(c().customer()->id, 41);
    EXPECT_EQ(c().orderNoteController(), "Table order");
    EXPECT_EQ(c().floorChip(), chip);
    // The screen held 1,500.00 before. The first payment split has to follow the new amount of
    // 118.00, or it would no longer match the bill.
    EXPECT_EQ(c().bill().paymentSplits.front().amount, c().bill().payableNow());
    // Loading does not use the estimate up; it stays open and can be loaded again, as happens
    // next.
    EXPECT_EQ(estimateRows().front()["status"], "open");

    // A product gone from the catalog still loads, named, priced and taxed from the estimate.
    fakes.catalog->productList.erase(fakes.catalog->productList.begin() + 2);
    // Loading the data again brings the shortened catalog into the controller, so the Cake can no
    // longer be found by its id.
    awaitOrFail(controller->loadData());
    awaitOrFail(companion->loadEstimateIntoCart(controller.get(), row));
    ASSERT_EQ(c().bill().cart.size(), 1u);
    EXPECT_EQ(c().bill().cart[0].product.name, "Cake");
    EXPECT_NEAR(c().bill().netPayable(), 118.0, 1e-9);

    // An estimate without lines says so and changes nothing.
    Json empty = row;
    // The document still names a customer, which shows that the check for lines comes before any
    // field is filled: the name on the screen stays Asha and not X.
    empty["payload_json"] = R"({"cart":[],"customer":{"name":"X"}})";
    awaitOrFail(companion->loadEstimateIntoCart(controller.get(), empty));
    EXPECT_EQ(bars().back().text, "Estimate has no items");
    EXPECT_EQ(c().bill().cart.size(), 1u);
    EXPECT_EQ(c().customerNameController(), "Asha");
    // A payload that cannot be decoded is treated like one without lines.
    empty["payload_json"] = "not json";
    awaitOrFail(companion->loadEstimateIntoCart(controller.get(), empty));
    EXPECT_EQ(bars().back().text, "Estimate has no items");
}

TEST_F(PosEstimateHooksTest, TheListSyncsFirstAndCountsTheOpenOnes) {
    // Requests are compared with this starting figure, since loading the controller may already
    // have asked for the list.
    const size_t listRequests = server.requestsTo("GET", estimatesPath()).size();
    awaitOrFail(companion->showEstimatesDialog(controller.get()));
    EXPECT_EQ(bars().back().text, "No estimates yet. Save one from the cart.");
    EXPECT_TRUE(lists.empty());
    EXPECT_EQ(server.requestsTo("GET", estimatesPath()).size(), listRequests + 1);

    add(1);
    saveBill();
    add(2);
    saveBill();
    // One made on the marketplace's side, already cancelled there.
    server.store(kStore).estimates.push_back(Json{{"server_id", 900},
                                                  {"estimate_no", "EST-7-0900"},
                                                  {"status", "cancelled"},
                                                  {"payload", Json::object()},
                                                  {"net_payable", 10.0}});
    // A deliberately wrong count: finding 2 when the list opens shows that it was counted afresh
    // from the rows, with the cancelled one left out.
    c().setOpenEstimateCount(9);
    awaitOrFail(companion->showEstimatesDialog(controller.get()));
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 3u);
    EXPECT_EQ(lists[0][0]["estimate_no"], "EST-7-0900");  // newest local id first
    EXPECT_EQ(lists[0][2]["estimate_no"], "EST-7-0001");
    EXPECT_EQ(countsAtList.back(), 2);

    // Offline it lists what is here.
    server.script("GET", estimatesPath(), dropped());
    // The dropped GET neither stops the list nor raises an error to the caller; the local rows are
    // shown.
    awaitOrFail(companion->showEstimatesDialog(controller.get()));
    EXPECT_EQ(lists.size(), 2u);
}

TEST_F(PosEstimateHooksTest, TheListsHandlersPrintAndLoad) {
    add(1, 2);
    saveBill();
    onList = [](std::vector<Json> rows, Handlers h) -> QCoro::Task<void> { co_await h.print(rows[0]); };
    awaitOrFail(companion->showEstimatesDialog(controller.get()));
    // Saving with Done printed nothing, so this one call comes from the list's handler.
    ASSERT_EQ(prints().size(), 1u);
    EXPECT_EQ(prints()[0].args.billNo, "EST-7-0001");

    onList = [](std::vector<Json> rows, Handlers h) -> QCoro::Task<void> { co_await h.load(rows[0]); };
    awaitOrFail(companion->showEstimatesDialog(controller.get()));
    ASSERT_EQ(c().bill().cart.size(), 1u);
    // Both pieces come back on one line, not as two lines of one.
    EXPECT_EQ(c().bill().cart[0].qty, 2);
}

TEST_F(PosEstimateHooksTest, CancelOpensAFreshListAndTheCountNeverDropsBelowZero) {
    add(1);
    saveBill();
    // Sets the count to 0 although one estimate is open, so a plain subtraction on Cancel would
    // give -1.
    c().setOpenEstimateCount(0);
    // Drops the counts signalled during the save, so the loop below looks only at those from the
    // list and the cancel.
    countsSeen.clear();
    onList = [](std::vector<Json> rows, Handlers h) -> QCoro::Task<void> { co_await h.cancel(rows[0]); };
    awaitOrFail(companion->showEstimatesDialog(controller.get()));
    // The fresh list opened from within the first one's Cancel.
    ASSERT_EQ(lists.size(), 2u);
    // The second list was read after the cancel, so its row already has the new status.
    EXPECT_EQ(lists[1][0]["status"], "cancelled");
    for (int count : countsSeen) EXPECT_GE(count, 0);
    EXPECT_EQ(c().openEstimateCount(), 0);
    EXPECT_EQ(server.store(kStore).estimates[0]["status"], "cancelled");
}

TEST_F(PosEstimateHooksTest, CancelledOfflineItStaysCancelledAfterTheNextSync) {
    add(1);
    const Json row = saveBill();
    // The cancel path is built from the server id, so the test makes no sense unless the push went
    // through.
    ASSERT_GT(json_util::asInt(row["server_id"]).value_or(0), 0);
    const std::string cancelPath = estimatesPath("/" + std::to_string(row["server_id"].get<int64_t>()) + "/cancel");

    // Offline: the cancel and the list's sync do not get through.
    server.script("POST", cancelPath, dropped());
    server.script("GET", estimatesPath(), dropped());
    onList = [](std::vector<Json> rows, Handlers h) -> QCoro::Task<void> { co_await h.cancel(rows[0]); };
    awaitOrFail(companion->showEstimatesDialog(controller.get()));
    EXPECT_EQ(estimateRows().front()["status"], "cancelled");
    // The two sides now disagree, and this is the state the next sync has to settle in favour of
    // the local cancel.
    EXPECT_EQ(server.store(kStore).estimates[0]["status"], "open");

    // Online again: the pull still finds it open, keeps it cancelled and posts the cancel.
    server.script("POST", cancelPath, FakeMarketplace::passThrough());
    server.script("GET", estimatesPath(), FakeMarketplace::passThrough());
    // Leaves only the requests of the coming sync to count, without the cancel that was dropped.
    server.clearRequests();
    awaitOrFail(PosEstimateService::syncWithServer(DesktopStoreApi(client), kStore));
    EXPECT_EQ(estimateRows().front()["status"], "cancelled");
    EXPECT_EQ(server.requestsTo("POST", cancelPath).size(), 1u);
    EXPECT_EQ(server.store(kStore).estimates[0]["status"], "cancelled");
}

TEST_F(PosEstimateHooksTest, TwoQuickSavesWriteOneEstimate) {
    add(1);
    answers[kSaveQuestion] = PosSaveEstimateDialog::kSave;
    answers[savedTitle("EST-7-0001")] = PosEstimateSavedDialog::kDone;
    // A QCoro task starts running when it is called, so the first save is already under way and
    // busy() is true before anything is awaited.
    QCoro::Task<void> first = companion->confirmSaveEstimate(controller.get());
    EXPECT_TRUE(companion->busy());
    // The second call arrives while the first is still open and has to end without writing.
    // Without that guard both would store the same cart and leave two rows.
    awaitOrFail(companion->confirmSaveEstimate(controller.get()));
    awaitOrFail(std::move(first));
    EXPECT_FALSE(companion->busy());
    EXPECT_EQ(estimateRows().size(), 1u);
}

} // namespace pos_estimate_hooks_test
